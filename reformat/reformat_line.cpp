#include "reformat/reformat_line.h"

#include <algorithm>
#include <array>

#include "common/fatal_stop.h"

namespace velt {
namespace {

/// A closing keyword lowers the level before its line, an opening one raises it after. No
/// keyword of a list is a prefix of another, so a line begins with one of each at most.
constexpr std::array<std::string_view, 5> closing_keywords = {"END", "ELSE", "NEXT", "WEND",
                                                              "LOOP"};
constexpr std::array<std::string_view, 6> opening_keywords = {"TYPE", "ELSE",  "SELECT",
                                                              "FOR",  "WHILE", "DEF FN"};

bool begins_with_any(std::string_view upper, std::span<const std::string_view> keywords) {
  return std::any_of(keywords.begin(), keywords.end(),
                     [&](std::string_view keyword) { return upper.starts_with(keyword); });
}

/// An opening keyword; DO with a WHILE anywhere after it (in a comment or a string too); IF
/// when the line ends with its first and only THEN.
bool opens_block(std::string_view upper) {
  if (begins_with_any(upper, opening_keywords)) return true;
  if (upper.starts_with("DO")) return upper.find("WHILE") != std::string_view::npos;
  return upper.starts_with("IF") && upper.ends_with("THEN") &&
         upper.find("THEN") == upper.size() - 4;
}

bool is_procedure_header(std::string_view upper) {
  return upper.starts_with("SUB") || upper.starts_with("FUNCTION");
}

void write_indented(TextFiles& files, TextFile& work_file, std::uint16_t level,
                    std::string_view line) {
  const std::size_t blanks = std::min<std::size_t>(level, ShortText::capacity);
  if (blanks + line.size() >= ShortText::capacity) fatal_stop(text_too_long);
  files.write_line(work_file, line, blanks);
}

}  // namespace

void reformat_line(ReformatState& state, const RunOptions& options, std::string_view raw_line,
                   TextFiles& files, TextFile& work_file) {
  const std::string_view line = trimmed(raw_line);
  const ShortText upper = upper_ascii(line);
  const std::uint16_t step = options.indent_step;
  // Never below 0: the level is a multiple of the step, so a smaller level is 0.
  if (begins_with_any(upper, closing_keywords) && state.level >= step) state.level -= step;
  // A header already framed by an earlier run (its line before begins with "'---") is left so.
  if (options.separators_on && is_procedure_header(upper) &&
      state.previous_head != std::string_view("'---")) {
    const ShortText separator = join("'", repeat_text("-", line.size() + state.level - 1));
    files.write_line(work_file, separator);
    write_indented(files, work_file, state.level, line);
    files.write_line(work_file, separator);
  } else {
    write_indented(files, work_file, state.level, line);
  }
  state.previous_head = first_chars(line, 4);
  if (opens_block(upper)) state.level = static_cast<std::uint16_t>(state.level + step);
}

}  // namespace velt
