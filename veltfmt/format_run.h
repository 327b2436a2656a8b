#pragma once
// One run of veltfmt: the command line, the files and trees it names, the jobs, and what goes
// to standard output and standard error.

#include <cstddef>
#include <span>
#include <string>

#include "host/host.h"
#include "veltfmt/help_text.h"

namespace velt {

/// Serves a language client on `host`'s standard input and output, for --lsp; returns the
/// exit status.
using LanguageServer = int (*)(Host& host);

/// Runs veltfmt with `arguments` (those after the program name) on `host`, which all its
/// threads share; `processors` is the most jobs when -j does not say (started as the work
/// pays for them), and `open_files` how many files the process may have open at once. Returns the
/// exit status: 0 done; 1 --check found files to change; 2 a usage error, or any file or directory
/// that could not be read, formatted or written (the other files are still processed), or standard
/// output refused. With --lsp, `language_server` takes over (none: a usage error).
int run_veltfmt(std::span<const std::string> arguments, Host& host, int processors,
                std::size_t open_files = 1024, LanguageServer language_server = nullptr);

}  // namespace velt
