#pragma once

#include "common/short_text.h"
#include "host/host.h"

namespace velt {

/// One whole run of the tool on `host`: the usage screen, or the re-indenting of the named
/// ".BAS" file through its ".LST" work file, and the report of a fatal stop. Returns the exit
/// status: 1 after a fatal stop, else 0. All console output has been handed to the host.
int run(const ShortText& command_tail, Host& host);

}  // namespace velt
