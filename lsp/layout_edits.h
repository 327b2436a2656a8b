#pragma once
// The edits that turn a document into its layout, a run of whole lines at a time, and only
// where lines differ.

#include <cstddef>
#include <string>
#include <vector>

#include "format/format_source.h"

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

}  // namespace velt::lsp
