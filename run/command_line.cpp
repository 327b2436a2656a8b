/*
 * Turns the command line into the run's options in two steps: the text is first limited as a DOS
 * tail, then trimmed, upper-cased and searched. Options are found by plain text search, so they
 * need no blank before them.
 */
#include "run/command_line.h"

namespace velt {
namespace {

constexpr std::size_t dos_tail_limit = 126;
constexpr std::size_t base_name_limit = 8;
constexpr std::uint16_t default_indent_step = 2;

// The position found is 1-based, with 0 for none: in "DEMO /I:4" it is 6, so the digit is at index
// 8.
std::uint16_t indent_step_from(const ShortText& command_text) {
  const std::size_t option = find_text("/I:", command_text);
  if (option == 0) return default_indent_step;
  const std::size_t digit_index = option - 1 + 3;  // 0-based, the character after "/I:"
  if (digit_index >= command_text.length()) return 0;
  const char digit = command_text.view()[digit_index];
  return digit >= '0' && digit <= '9' ? static_cast<std::uint16_t>(digit - '0') : 0;
}

}  // namespace

ShortText command_tail_from_text(std::string_view command_line) {
  return first_chars(cut_before(ShortText(command_line), '\r'), dos_tail_limit);
}

RunOptions options_from_command_line(const ShortText& command_tail) {
  const ShortText command_text = upper_ascii(trim_both(command_tail));
  RunOptions options;
  options.indent_step = indent_step_from(command_text);
  options.separators_on = find_text("/S", command_text) > 0;
  // Trimming came earlier, so a blank before an option stays: "DEMO /I:4" gives "DEMO ".
  options.base_name = cut_before(cut_before(first_chars(command_text, base_name_limit), '.'), '/');
  return options;
}

}  // namespace velt
