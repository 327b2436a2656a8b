#include "reformat/reformat_line.h"

#include <string_view>

namespace velt {
namespace {

// Tried in this order. No keyword of a table is a prefix of another, so at most one matches.
constexpr std::string_view closing_keywords[] = {"END", "ELSE", "NEXT", "WEND", "LOOP"};
constexpr std::string_view opening_keywords[] = {"TYPE", "ELSE", "SELECT", "FOR", "WHILE", "DEF FN"};

void lower_for_closing_keyword(std::uint16_t& level, std::uint16_t step, const ShortText& upper) {
  for (const std::string_view keyword : closing_keywords) {
    // Never below 0: level is a multiple of step, so a smaller level is 0.
    if (starts_with(upper, keyword) && level >= step) level = static_cast<std::uint16_t>(level - step);
  }
}

/// DO raises only with a WHILE somewhere after its start, in a comment or a string too.
bool opens_do_while(const ShortText& upper) {
  return starts_with(upper, "DO") && find_text("WHILE", upper) > 1;
}

/// A block IF ends with its first and only THEN.
bool opens_block_if(const ShortText& upper) {
  const std::size_t then = find_text("THEN", upper);
  return starts_with(upper, "IF") && then > 0 && then + 3 == upper.length();
}

void raise_for_opening_keyword(std::uint16_t& level, std::uint16_t step, const ShortText& upper) {
  for (const std::string_view keyword : opening_keywords) {
    if (starts_with(upper, keyword)) level = static_cast<std::uint16_t>(level + step);
  }
  if (opens_do_while(upper)) level = static_cast<std::uint16_t>(level + step);
  if (opens_block_if(upper)) level = static_cast<std::uint16_t>(level + step);
}

bool is_procedure_header(const ShortText& upper) {
  return starts_with(upper, "SUB") || starts_with(upper, "FUNCTION");
}

/// An apostrophe and dashes, as long as the indented line it frames.
ShortText separator_line(std::uint16_t level, const ShortText& line) {
  return join("'", repeat_text("-", line.length() + level - 1));
}

}  // namespace

void reformat_line(ReformatState& state, const RunOptions& options, const ShortText& raw_line,
                   TextFile& work_file) {
  const ShortText line = trim_both(raw_line);
  const ShortText upper = upper_ascii(line);
  lower_for_closing_keyword(state.level, options.indent_step, upper);
  // A header already framed by an earlier run (its line before begins with "'---") is left so.
  const bool framed = options.separators_on && is_procedure_header(upper) &&
                      state.previous_head != std::string_view("'---");
  ShortText separator;
  if (framed) {
    separator = separator_line(state.level, line);
    write_line(work_file, separator);
  }
  write_line(work_file, join(repeat_text(" ", state.level), line));
  state.previous_head = first_chars(line, 4);
  if (framed) write_line(work_file, separator);
  raise_for_opening_keyword(state.level, options.indent_step, upper);
}

}  // namespace velt
