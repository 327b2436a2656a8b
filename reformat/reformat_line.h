#pragma once

#include <cstdint>

#include "common/run_types.h"
#include "common/short_text.h"
#include "textfile/text_file.h"

namespace velt {

/// Writes `raw_line` to `work_file` without the blanks around it and the tabs in front of it,
/// indented by the block structure of the lines before it, and updates `state`. With separators
/// on, a SUB or FUNCTION header gets a comment line of dashes before and after it, unless the
/// line before it begins with "'---". Stops the run with 303 when the indented line would be 255
/// characters or more.
void reformat_line(ReformatState& state, const RunOptions& options, const ShortText& raw_line,
                   TextFile& work_file);

/// What a line is to the indentation, found from the line alone: where its trimmed text lies
/// in it, and which keyword rules it meets. Lines can so be shaped ahead of their reformatting.
struct LineShape {
  std::uint8_t start = 0;          ///< where the trimmed text begins in the raw line
  std::uint8_t length = 0;         ///< how long the trimmed text is
  bool lowers = false;             ///< begins with a closing keyword
  bool raises = false;             ///< meets one of the opening rules
  bool procedure_header = false;   ///< begins with SUB or FUNCTION
};

LineShape shape_of(const ShortText& raw_line);
/// `reformat_line` for a line whose shape, `shape_of(raw_line)`, is known.
void reformat_shaped_line(ReformatState& state, const RunOptions& options,
                          const ShortText& raw_line, const LineShape& shape, TextFile& work_file);

}  // namespace velt
