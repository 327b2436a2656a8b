#pragma once

#include <span>
#include <string>

#include "common/short_text.h"
#include "host/host.h"

namespace velt {

/// One whole run of the tool on `host`: the usage screen, or the re-indenting of the named
/// ".BAS" file through its ".LST" work file, and the report of a fatal stop. `words` are the
/// arguments as the shell split them, where there is a shell: "--help", a name that is a real
/// path elsewhere and a list of names are answered from them. Returns the exit status: 1 after
/// a fatal stop, 2 when a name was not what it seemed and nothing was done, else 0. All console
/// output has been handed to the host.
int run(const ShortText& command_tail, Host& host, std::span<const std::string> words = {});

}  // namespace velt
