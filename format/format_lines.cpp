// Laying out some lines of a program as the whole program's layout has them.

#include <algorithm>

#include "format/format_source.h"

namespace velt {
namespace {

bool in_ranges(std::span<const LineRange> ranges, std::size_t line) {
  return std::any_of(ranges.begin(), ranges.end(),
                     [&](const LineRange& range) { return range.holds(line); });
}

/// Whether the inserted line `at` (a separator) stands by a header in the ranges: the line
/// just before it or just after it.
bool inserted_line_wanted(const std::vector<std::size_t>& origin, std::size_t at,
                          std::span<const LineRange> ranges) {
  const bool before = at > 0 && origin[at - 1] != 0 && in_ranges(ranges, origin[at - 1]);
  const bool after =
      at + 1 < origin.size() && origin[at + 1] != 0 && in_ranges(ranges, origin[at + 1]);
  return before || after;
}

}  // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return lines;
}

FormatResult format_lines(std::string_view text, const FormatOptions& options,
                          std::span<const LineRange> ranges) {
  FormatResult whole = format_source(text, options);
  if (whole.binary) return whole;
  const std::vector<std::string_view> input = split_lines(text);
  const std::vector<std::string_view> output = split_lines(whole.text);
  FormatResult result;
  result.warnings = std::move(whole.warnings);
  result.notes = std::move(whole.notes);
  std::size_t next_input = 1;  // the first input line not given yet
  const auto keep_lines_before = [&](std::size_t line) {
    // Lines the layout drops (blanks alone at the very end) stay where no range holds them.
    for (; next_input < line && next_input <= input.size(); ++next_input) {
      if (in_ranges(ranges, next_input)) continue;
      result.text += input[next_input - 1];
      result.origin.push_back(next_input);
    }
  };
  for (std::size_t at = 0; at < output.size() && at < whole.origin.size(); ++at) {
    const std::size_t line = whole.origin[at];
    if (line == 0) {
      if (inserted_line_wanted(whole.origin, at, ranges)) {
        result.text += output[at];
        result.origin.push_back(0);
      }
      continue;
    }
    keep_lines_before(line);
    result.text += in_ranges(ranges, line) ? output[at] : input[line - 1];
    result.origin.push_back(line);
    next_input = line + 1;
  }
  // What belongs to no line (byte order marks alone) comes with line 1.
  for (std::size_t at = whole.origin.size(); at < output.size(); ++at) {
    if (in_ranges(ranges, 1)) result.text += output[at];
  }
  keep_lines_before(input.size() + 1);
  return result;
}

}  // namespace velt
