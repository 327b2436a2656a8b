// Laying out some lines of a program as the whole program's layout has them.

#include <algorithm>

#include "format/format_source.h"

namespace velt {
namespace {

bool in_ranges(std::span<const LineRange> ranges, std::size_t line) {
  return std::any_of(ranges.begin(), ranges.end(),
                     [&](const LineRange& range) { return range.holds(line); });
}

/// Whether `edit` removes its line, a last line of blanks: it gives nothing, or (line 1 of a
/// text of byte order marks and blanks) the marks alone, which belong to no line.
bool removes_its_line(const LineEdit& edit) {
  if (edit.count != 1) return false;
  if (edit.lines.empty()) return true;
  if (edit.first != 1 || edit.lines.size() % 3 != 0) return false;
  for (std::size_t at = 0; at < edit.lines.size(); at += 3) {
    if (edit.lines.compare(at, 3, "\xEF\xBB\xBF") != 0) return false;
  }
  return true;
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
  FormatResult whole = format_source_with_edits(text, options);
  if (whole.binary) {
    whole.edits.clear();
    return whole;
  }
  const std::vector<std::string_view> input = split_lines(text);
  const std::vector<LineEdit>& edits = whole.edits;
  FormatResult result;
  result.warnings = std::move(whole.warnings);
  result.notes = std::move(whole.notes);
  const auto put = [&](std::string_view line, std::size_t origin) {
    result.text += line;
    result.origin.push_back(origin);
  };
  // The edits of the lines laid out: a line in the ranges as the whole text's edit has it.
  const auto edit_line = [&](std::size_t first, std::size_t count, std::string_view lines) {
    std::vector<LineEdit>& made = result.edits;
    const bool grows = !made.empty() && count == 1 && made.back().count > 0 &&
                       made.back().first + made.back().count == first &&
                       split_lines(made.back().lines).size() == made.back().count;
    if (grows) {
      ++made.back().count;
      made.back().lines += lines;
    } else {
      made.push_back(LineEdit{first, count, std::string(lines)});
    }
  };
  std::size_t next = 1;  // the first input line not given yet
  const auto keep_lines_before = [&](std::size_t line) {
    for (; next < line; ++next) put(input[next - 1], next);
  };
  for (std::size_t i = 0; i < edits.size(); ++i) {
    const LineEdit& edit = edits[i];
    keep_lines_before(edit.first);
    if (edit.count == 0) {
      // An inserted separator comes with the line it stands by, before or after it.
      const std::vector<std::string_view> lines = split_lines(edit.lines);
      const bool after_is_written = edit.first <= input.size() &&
                                    !(i + 1 < edits.size() && edits[i + 1].first == edit.first &&
                                      removes_its_line(edits[i + 1]));
      const bool before = edit.first > 1 && in_ranges(ranges, edit.first - 1);
      const bool after = after_is_written && in_ranges(ranges, edit.first);
      std::string inserted;
      for (std::size_t at = 0; at < lines.size(); ++at) {
        const bool wanted = (at == 0 && before) || (at + 1 == lines.size() && after);
        if (!wanted) continue;
        put(lines[at], 0);
        inserted += lines[at];
      }
      if (!inserted.empty()) result.edits.push_back(LineEdit{edit.first, 0, std::move(inserted)});
      continue;
    }
    if (removes_its_line(edit)) {
      if (in_ranges(ranges, edit.first)) {
        result.text += edit.lines;
        result.edits.push_back(edit);
      } else {
        put(input[edit.first - 1], edit.first);
      }
      next = edit.first + 1;
      continue;
    }
    const std::vector<std::string_view> lines = split_lines(edit.lines);
    for (std::size_t at = 0; at < edit.count; ++at) {
      const std::size_t line = edit.first + at;
      if (in_ranges(ranges, line)) {
        put(lines[at], line);
        edit_line(line, 1, lines[at]);
      } else {
        put(input[line - 1], line);
      }
    }
    next = edit.first + edit.count;
  }
  keep_lines_before(input.size() + 1);
  return result;
}

}  // namespace velt
