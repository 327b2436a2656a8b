#pragma once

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

}  // namespace velt
