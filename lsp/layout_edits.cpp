#include "lsp/layout_edits.h"

#include "format/format_source.h"

namespace velt::lsp {

std::vector<LineEdit> layout_edits(const FormatResult& layout) {
  std::vector<LineEdit> edits;
  if (layout.binary) return edits;
  // The layout's edits, with those that touch (no line kept between them) made one.
  for (const velt::LineEdit& edit : layout.edits) {
    const std::size_t first = edit.first - 1;
    if (!edits.empty() && edits.back().end == first) {
      edits.back().end += edit.count;
      edits.back().text += edit.lines;
      continue;
    }
    edits.push_back(LineEdit{first, first + edit.count, edit.lines});
  }
  return edits;
}

}  // namespace velt::lsp
