#pragma once
// The edits that turn a document into its layout, a run of whole lines at a time, and only
// where lines differ.

#include <cstddef>
#include <string>
#include <string_view>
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

/// The edits from `input` to `layout`, its layout with edits (format_source_with_edits or
/// format_lines), in line order; none for a binary input.
std::vector<LineEdit> layout_edits(std::string_view input, const FormatResult& layout);

}  // namespace velt::lsp
