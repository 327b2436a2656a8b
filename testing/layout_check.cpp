/*
 * Compares a formatter's result with its input line by line and describes the first difference
 * that layout does not explain. change_beyond_layout checks the byte order marks, splits both
 * texts with lines_of_text, then walks the output lines by their origins, holding each against its
 * input line. The lines are views into the texts, which must outlive them.
 */
#include "testing/layout_check.h"

#include "ascii/ascii.h"

namespace velt {
namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

bool is_blank(char byte) { return byte == ' ' || byte == '\t'; }

std::string without_blanks(std::string_view text);

/// Whether a line's inside is the same up to what the options may change: the letter case of
/// keywords, and the blanks and tabs between tokens (the token check sees which).
bool same_inside(std::string_view output, std::string_view input, const FormatOptions& options) {
  // Blanks are dropped from both sides, then the comparison starts over with only the keyword case
  // set: "a = 1" and "a=1" both become "a=1". The recursion ends because spacing is back at its
  // default, which has to stay Spacing::keep.
  if (options.spacing != Spacing::keep) {
    return same_inside(without_blanks(output), without_blanks(input),
                       FormatOptions{.keyword_case = options.keyword_case});
  }
  if (options.keyword_case == KeywordCase::keep) return output == input;
  return ascii::equal_ignoring_case(output, input);
}

std::string without_blanks(std::string_view text) {
  std::string bytes;
  for (const char byte : text) {
    if (!is_blank(byte)) bytes += byte;
  }
  return bytes;
}

bool is_separator(std::string_view text) {
  // A lone quote is not enough: "'-" is a separator, "'" and "'-x" are not.
  return text.size() >= 2 && text[0] == '\'' &&
         text.find_first_not_of('-', 1) == std::string_view::npos;
}

std::string at_line(std::size_t number, std::string_view fault) {
  return "line " + std::to_string(number) + ": " + std::string(fault);
}

}  // namespace

std::string_view marks_at_start(std::string_view text) {
  std::size_t length = 0;
  // length catches up with at only after a whole mark, so blanks before and between marks are
  // included, but those after the last mark belong to the first line. Without a mark the result is
  // empty.
  for (std::size_t at = 0;; length = at) {
    while (at < text.size() && is_blank(text[at])) ++at;
    if (text.substr(at, byte_order_mark.size()) != byte_order_mark) return text.substr(0, length);
    at += byte_order_mark.size();
  }
}

std::vector<TextLine> lines_of_text(std::string_view text) {
  text.remove_prefix(marks_at_start(text).size());
  std::vector<TextLine> lines;
  while (!text.empty()) {
    const std::size_t line_feed = text.find('\n');
    if (line_feed == std::string_view::npos) {
      lines.push_back({text, {}});
      break;
    }
    // A CR is part of the line end only right before the LF; elsewhere it stays content. "a\r\nb"
    // gives "a" with "\r\n", then "b" with no end.
    const std::size_t content =
        line_feed > 0 && text[line_feed - 1] == '\r' ? line_feed - 1 : line_feed;
    lines.push_back({text.substr(0, content), text.substr(content, line_feed + 1 - content)});
    text.remove_prefix(line_feed + 1);
  }
  return lines;
}

std::string_view without_outer_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string change_beyond_layout(std::string_view input, const FormatResult& result,
                                 const FormatOptions& options) {
  if (marks_at_start(result.text) != without_blanks(marks_at_start(input))) {
    return "the byte order marks do not stay first";
  }
  const std::vector<TextLine> in = lines_of_text(input);
  const std::vector<TextLine> out = lines_of_text(result.text);
  if (out.size() != result.origin.size()) return "not one origin for each output line";
  std::size_t next = 1;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::size_t origin = result.origin[i];
    if (origin == 0) {
      // A fragment's separators stand at its base.
      if (options.separators && is_separator(without_outer_blanks(out[i].content))) continue;
      return at_line(i + 1, "an inserted line is no separator");
    }
    if (origin != next) return at_line(i + 1, "an input line out of order, or twice");
    ++next;
    const TextLine& from = in[origin - 1];
    if (out[i].end != from.end) return at_line(i + 1, "the line end of its input line changed");
    // With separators on, one separator may take the place of another, such as a longer run of
    // dashes.
    if (!same_inside(without_outer_blanks(out[i].content), without_outer_blanks(from.content),
                     options) &&
        !(options.separators && is_separator(without_outer_blanks(out[i].content)) &&
          is_separator(without_outer_blanks(from.content)))) {
      return at_line(i + 1, "more than the blanks and tabs at its ends changed: \"" +
                                std::string(out[i].content) + '"');
    }
  }
  // Blanks alone on a last line without line end may leave nothing.
  const bool last_may_vanish =
      !in.empty() && in.back().end.empty() && without_outer_blanks(in.back().content).empty();
  // If the input is "a\n" and two blanks, in has 2 lines; an output of "a\n" alone ends with next
  // at 2 and is accepted.
  if (next != in.size() + 1 && !(last_may_vanish && next == in.size())) {
    return "input line " + std::to_string(next) + " and those after it are not written";
  }
  return "";
}

}  // namespace velt
