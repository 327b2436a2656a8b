#pragma once
// Positions in a document as the protocol counts them: a 0-based line, and a character counted
// in UTF-16 code units or, where the client takes them, in UTF-8 bytes. Lines end at LF, CR LF
// or a lone CR, as the protocol counts them; the layout rules count lines otherwise (a lone CR is
// a byte of its line), so their lines are indexed apart.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace velt::lsp {

enum class PositionEncoding { utf16, utf8 };

struct Position {
  std::size_t line = 0;
  std::size_t character = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

/// The characters the bytes of `text` make, in `encoding`'s units. A byte that begins no valid
/// UTF-8 sequence counts as one unit.
std::size_t units_in(std::string_view text, PositionEncoding encoding);
/// How many bytes of `text` from its start the first `units` units take; all of them where it
/// has fewer units. Never inside a sequence.
std::size_t bytes_for_units(std::string_view text, std::size_t units, PositionEncoding encoding);

/// Whether a CR of `text` ends a line on its own, not followed by LF.
bool has_lone_crs(std::string_view text);

/// Where the lines of a text begin, to turn positions into byte offsets and back.
class LineIndex {
 public:
  LineIndex(std::string_view text, PositionEncoding encoding);

  /// Lines as the protocol counts them: one more than the line ends.
  std::size_t line_count() const { return starts_.size(); }
  std::size_t line_start(std::size_t line) const { return starts_[line]; }
  /// The line's bytes without its line end.
  std::string_view line_content(std::size_t line) const;
  /// The byte offset of `position`; a character past the line's end is taken as its end (before
  /// the line end), a line past the last as the end of the text.
  std::size_t offset_of(Position position) const;
  /// The position of the byte at `offset` (at most the text's size).
  Position position_of(std::size_t offset) const;
  /// The line of the byte at `offset`: position_of's line, without counting its characters.
  std::size_t line_of(std::size_t offset) const;

  std::string_view text() const { return text_; }
  /// Whether a CR ends a line on its own: else lines end at LF alone.
  bool has_lone_crs() const { return lone_crs_; }
  std::span<const std::size_t> starts() const { return starts_; }

 private:
  std::string_view text_;
  PositionEncoding encoding_;
  std::vector<std::size_t> starts_;
  bool lone_crs_ = false;
};

/// Where the lines of a text begin as the layout rules count them: a line ends at LF, and a CR
/// not followed by one is a byte of its line. Such a line may be several protocol lines, and
/// each begins a protocol line.
class LayoutLines {
 public:
  /// The lines of `index`'s text; they share its line starts where it has no lone CR, so
  /// `index` must outlive them.
  explicit LayoutLines(const LineIndex& index);
  // A copy's span would still point into the original's own starts.
  LayoutLines(const LayoutLines&) = delete;
  LayoutLines& operator=(const LayoutLines&) = delete;

  /// One more than the LFs.
  std::size_t count() const { return starts_.size(); }
  /// Where line `line` begins, or the text's size past the last.
  std::size_t start(std::size_t line) const {
    return line < starts_.size() ? starts_[line] : text_.size();
  }
  /// The line's bytes without its LF and a CR before it.
  std::string_view content(std::size_t line) const;
  /// The line that holds the byte at `offset`, or the last.
  std::size_t line_at(std::size_t offset) const;

 private:
  std::string_view text_;
  std::span<const std::size_t> starts_;
  std::vector<std::size_t> own_starts_;  ///< where they are not the index's
};

/// The layout line that protocol line `line` of `index`'s text lies in; past the last, lines
/// are counted on as though each ended in LF.
std::size_t layout_line_of(const LineIndex& index, const LayoutLines& lines, std::size_t line);

}  // namespace velt::lsp
