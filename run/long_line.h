#pragma once
// After a stop with 303: which line of the source it was, found by reading the source again.

#include <string_view>

#include "common/run_types.h"
#include "host/host.h"
#include "run/stop_words.h"

namespace velt {

/// Reads the source `source_name` (a DOS name) again from its start, by the rules of the run
/// with `options`, to the first line that would stop it with 303, and writes nothing. Where the
/// source cannot be read again, or no line stops it now, the number is 0.
LongLine find_long_line(FileSystem& host, std::string_view source_name, const RunOptions& options);

}  // namespace velt
