#pragma once
// The single way to stop the run when an operation cannot be done.

#include <cstdint>

#include "common/short_text.h"

namespace velt {

/// What `fatal_stop` throws. It is caught once, at the top of the process, which reports the
/// number, closes the files still open and ends with exit status 1.
struct FatalStop {
  int number;
};

/// Numbers of the tool's own (DOS errors are passed on with their own numbers).
inline constexpr int text_too_long = 303;
inline constexpr int file_never_opened = 304;
inline constexpr int too_many_open_files = 263;

[[noreturn]] void fatal_stop(int number);

/// The report's line: a few words, then "Error #" and the number in six digits.
ShortText fatal_report_line(int number);

}  // namespace velt
