#pragma once
// A whole source through the rules: the lines read, marked on the console and reformatted.

#include <cstdint>

#include "common/console.h"
#include "common/run_types.h"
#include "reformat/reformat_line.h"
#include "textfile/text_file.h"

namespace velt {

/// How the lines are taken: by the fast path where a line allows it, or by the general rules
/// alone. Both give the same bytes, marks, messages and stops.
enum class LinePath : std::uint8_t { fast, general_rules_only };

/// Reads every line of `source`, open for reading, puts an "X" on the console for every
/// eleventh line read, and reformats the line into `work`, open for writing, as
/// `reformat_line` does, updating `state`. A read that delivers no line is reported on the
/// console ("Sorry, read error ..."). Stops as `read_line` and `reformat_line` do, and with 303
/// at a line longer than 255 bytes, after its mark.
void reformat_all_lines(TextFiles& files, TextFile& source, TextFile& work,
                        const RunOptions& options, Console& console, ReformatState& state,
                        LinePath path = LinePath::fast);

}  // namespace velt
