#include "lsp/layout_edits.h"

#include <algorithm>
#include <string>
#include <utility>

#include "format/format_source.h"

namespace velt::lsp {

std::vector<LineEdit> layout_edits(const FormatResult& layout) {
  FormatResult copy;
  copy.binary = layout.binary;
  copy.edits = layout.edits;
  return layout_edits(std::move(copy));
}

std::vector<LineEdit> layout_edits(FormatResult&& layout) {
  std::vector<LineEdit> edits;
  if (layout.binary) return edits;
  // The layout's edits, with those that touch (no line kept between them) made one.
  for (velt::LineEdit& edit : layout.edits) {
    const std::size_t first = edit.first - 1;
    if (!edits.empty() && edits.back().end == first) {
      edits.back().end += edit.count;
      edits.back().text += edit.lines;
      std::string().swap(edit.lines);
      continue;
    }
    edits.push_back(LineEdit{first, first + edit.count, std::move(edit.lines)});
  }
  return edits;
}

std::size_t lines_changed(const std::vector<LineEdit>& edits) {
  std::size_t changed = 0;
  for (const LineEdit& edit : edits) {
    std::size_t written = static_cast<std::size_t>(std::ranges::count(edit.text, '\n'));
    if (!edit.text.empty() && edit.text.back() != '\n') ++written;
    changed += std::max(edit.end - edit.first, written);
  }
  return changed;
}

bool changes_much(const std::vector<LineEdit>& edits, std::size_t line_count) {
  const std::size_t changed = lines_changed(edits);
  return changed > 100 || changed * 10 > line_count;
}

std::vector<LineEdit> fewer_edits(std::vector<LineEdit> edits, std::string_view text,
                                  const LayoutLines& lines) {
  // The empty line after a last line end is none of the document's.
  const std::size_t line_count =
      lines.count() - (lines.start(lines.count() - 1) == text.size() ? 1 : 0);
  if (edits.size() < 2 || !changes_much(edits, line_count)) return edits;
  LineEdit spanning{edits.front().first, edits.back().end, {}};
  std::size_t size = 0;
  for (std::size_t kept_from = spanning.first; const LineEdit& edit : edits) {
    size += lines.start(edit.first) - lines.start(kept_from) + edit.text.size();
    kept_from = edit.end;
  }
  spanning.text.reserve(size);
  std::size_t kept_from = spanning.first;
  for (LineEdit& edit : edits) {
    // The lines between the one before and this one, as they are.
    const std::size_t kept = lines.start(kept_from);
    spanning.text.append(text.substr(kept, lines.start(edit.first) - kept));
    spanning.text.append(edit.text);
    std::string().swap(edit.text);  // the document may be large: each copy goes once taken
    kept_from = edit.end;
  }
  return {std::move(spanning)};
}

}  // namespace velt::lsp
