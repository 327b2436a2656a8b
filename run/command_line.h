#pragma once

#include "common/run_types.h"
#include "common/short_text.h"

namespace velt {

/// The command tail as DOS hands it to a program: the arguments joined by single blanks, after
/// one blank, cut before the first CR and to 126 bytes. No arguments give an empty tail.
ShortText command_tail_from_arguments(int argc, const char* const* argv);

/// The options of a command tail: the tail is trimmed and upper-cased; "/I:" takes the one
/// character after it as the indent step (not a digit: 0); "/S" anywhere turns separators on;
/// the base name is the first 8 characters, cut before a "." and then before a "/".
RunOptions options_from_command_line(const ShortText& command_tail);

}  // namespace velt
