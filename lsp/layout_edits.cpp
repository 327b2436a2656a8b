#include "lsp/layout_edits.h"

#include <algorithm>

#include "format/format_source.h"

namespace velt::lsp {
namespace {

/// Gathers runs of changed lines into edits.
class EditCollector {
 public:
  /// The lines before `line` that are not yet accounted for have no line in the layout.
  void drop_until(std::size_t line) {
    if (line > next_) open(next_);
    next_ = std::max(next_, line);
  }
  void insert(std::string_view text) {
    open(next_);
    edit_.text += text;
  }
  void keep(std::size_t line) {
    drop_until(line);
    close(line);
    next_ = line + 1;
  }
  void change(std::size_t line, std::string_view text) {
    drop_until(line);
    open(line);
    edit_.text += text;
    next_ = line + 1;
  }
  std::vector<LineEdit> finish(std::size_t line_count) {
    drop_until(line_count);
    close(next_);
    return std::move(edits_);
  }

 private:
  void open(std::size_t line) {
    if (editing_) return;
    editing_ = true;
    edit_ = LineEdit{line, line, {}};
  }
  void close(std::size_t end) {
    if (!editing_) return;
    editing_ = false;
    edit_.end = end;
    edits_.push_back(std::move(edit_));
  }

  std::size_t next_ = 0;  ///< the first input line not yet accounted for
  bool editing_ = false;  ///< `edit_` is open: lines go into it
  LineEdit edit_;
  std::vector<LineEdit> edits_;
};

}  // namespace

std::vector<LineEdit> layout_edits(std::string_view input, const FormatResult& layout) {
  if (layout.binary) return {};
  const std::vector<std::string_view> before = split_lines(input);
  const std::vector<std::string_view> after = split_lines(layout.text);
  EditCollector edits;
  for (std::size_t i = 0; i < after.size() && i < layout.origin.size(); ++i) {
    const std::size_t origin = layout.origin[i];
    if (origin == 0 || origin > before.size()) {
      edits.insert(after[i]);
    } else if (before[origin - 1] == after[i]) {
      edits.keep(origin - 1);
    } else {
      edits.change(origin - 1, after[i]);
    }
  }
  return edits.finish(before.size());
}

}  // namespace velt::lsp
