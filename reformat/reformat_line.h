#pragma once
// The indentation rules, one line at a time, as they are written: for any line.

#include <cstdint>
#include <string_view>

#include "common/run_types.h"
#include "common/short_text.h"
#include "textfile/text_file.h"

namespace velt {

/// What the rules carry from one line to the next.
struct ReformatState {
  std::uint16_t level = 0;  ///< blanks in front of the next line
  ShortText previous_head;  ///< first four characters of the previous trimmed line
};

/// Writes `raw_line` to `work_file` without the blanks around it and the tabs in front of it,
/// indented by the block structure of the lines before it, and updates `state`. With separators
/// on, a SUB or FUNCTION header gets a comment line of dashes before and after it, unless the
/// line before it begins with "'---". Stops the run with 303 when the indented line would be 255
/// characters or more; the level is then the one the line was to be written at.
void reformat_line(ReformatState& state, const RunOptions& options, std::string_view raw_line,
                   TextFiles& files, TextFile& work_file);

}  // namespace velt
