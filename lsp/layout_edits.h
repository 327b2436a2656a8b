#pragma once
// The edits that turn a document into its layout, a run of whole lines at a time, and only
// where lines differ.

#include <cstddef>
#include <string>
#include <vector>

#include "format/format_source.h"
#include "lsp/text_positions.h"

namespace velt::lsp {

/// Input lines `first` to `end` (0-based, `end` excluded), line ends and all, become `text`.
struct LineEdit {
  std::size_t first = 0;
  std::size_t end = 0;
  std::string text;
  friend bool operator==(const LineEdit&, const LineEdit&) = default;
};

/// The edits from a document to `layout`, its layout with edits (format_source_with_edits or
/// format_lines), in line order, those that touch made one; none for a binary input.
std::vector<LineEdit> layout_edits(const FormatResult& layout);
/// The same, taking the layout's lines rather than copying them.
std::vector<LineEdit> layout_edits(FormatResult&& layout);

/// How many lines `edits` change: of each, the lines it replaces or, where more, writes.
std::size_t lines_changed(const std::vector<LineEdit>& edits);

/// Whether `edits` change more than 100 lines, or more than a tenth of a document of
/// `line_count` lines: then one edit serves an editor better than many, which some apply one
/// at a time at a cost each.
bool changes_much(const std::vector<LineEdit>& edits, std::size_t line_count);

/// `edits` of `text` (whose lines are `lines`) made one where they change much: from the first
/// one's first line to the last one's end, the lines between them as they are.
std::vector<LineEdit> fewer_edits(std::vector<LineEdit> edits, std::string_view text,
                                  const LayoutLines& lines);

}  // namespace velt::lsp
