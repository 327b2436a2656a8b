#pragma once

#include "common/run_types.h"
#include "common/short_text.h"

#include <string>
#include <string_view>
#include <vector>

namespace velt {

/// The command tail as DOS hands it to a program, from the command line after the program name
/// (its blank in front included): cut before the first CR and to 126 bytes.
ShortText command_tail_from_text(std::string_view command_line);

/// The words that start with "/" in `command_line` (as `command_tail_from_text` takes it) that
/// the cut to 126 bytes drops or shortens, as typed.
std::vector<std::string> options_cut_off(std::string_view command_line);

/// The options of a command tail: the tail is trimmed and upper-cased; "/I:" takes the one
/// character after it as the indent step (not a digit: 0); "/S" anywhere turns separators on;
/// the base name is the first 8 characters, cut before a "." and then before a "/".
RunOptions options_from_command_line(const ShortText& command_tail);

/// What `options_from_command_line` made of the words of the tail that start with "/" where a
/// user may have meant otherwise, one sentence each (printable, without a line end): a step that
/// is no digit, a step of more digits than the one taken, a second "/I:", a word taken as "/S"
/// for its first two letters, and a word that is no option at all. Empty where every option
/// was taken as typed.
std::vector<std::string> notes_on_options(const ShortText& command_tail);

}  // namespace velt
