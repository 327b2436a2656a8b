#pragma once

#include <span>
#include <string>

#include "common/short_text.h"
#include "host/host.h"

namespace velt {

/// One whole run of the tool on `host`: the usage screen, or the re-indenting of the named
/// ".BAS" file through its ".LST" work file, and the report of a fatal stop. `words` are the
/// arguments as the shell split them, where there is a shell: "--help", a name that is a real
/// path elsewhere and a list of names are answered from them. Returns the exit status: 0 when
/// the file was re-indented, for the usage screen, the help and the version, and for a source
/// that another run holds; 2 when a name was not what it seemed and nothing was done; else 1
/// (the file was not re-indented, or a fatal stop ended the run). Standard error gets a line for
/// each outcome that needs one. All console output has been handed to the host.
int run(const ShortText& command_tail, Host& host, std::span<const std::string> words = {});

}  // namespace velt
