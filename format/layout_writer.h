#pragma once
// The output of the layout: lines written at a level, kept byte for byte, or moved by some
// columns; separator lines; and, when asked, the input line each output line came from.

#include <array>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/byte_scan.h"
#include "format/always_inline.h"
#include "format/source_lines.h"

namespace velt {

/// The leading blanks and tabs a line is written with: `count` bytes copied from `bytes`, or
/// `count` indentation bytes where `bytes` is null, after the text's base level when
/// `on_base`; they reach `column`.
struct Indentation {
  const char* bytes = nullptr;
  std::size_t count = 0;
  std::size_t column = 0;
  bool on_base = false;
};

class LayoutWriter {
 public:
  /// `indent` blanks per level, or a tab per level with `tabs`; with `keep_origin`, the input
  /// line of each output line is noted; with `keep_edits`, the lines that change.
  LayoutWriter(std::size_t indent, bool tabs, bool keep_origin, bool keep_edits)
      : indent_(indent),
        tabs_(tabs),
        keep_origin_(keep_origin),
        keep_edits_(keep_edits),
        notes_lines_(keep_origin || keep_edits) {}

  /// Takes what was appended to the output so far (it may empty it).
  using ChunkSink = std::function<void(std::string& out)>;

  /// Appends to `out` from now on, with room for about `expected` bytes, until end_output().
  void begin_output(std::string& out, std::size_t expected);
  void end_output();
  /// From now on, the output is handed to `sink` at the end of a line whenever it outgrows its
  /// room, which is at most `bound` bytes: what is held does not grow with the layout.
  void hand_over_chunks(ChunkSink sink, std::size_t bound) {
    sink_ = std::move(sink);
    chunk_bound_ = bound;
  }

  /// Every line written at a level, and every separator, begins with `base`, the text's base
  /// level as written: blanks and tabs, or nothing. Set before the first line is written.
  void set_base(std::string base) {
    base_ = std::move(base);
    base_column_ = column_after(base_.data(), base_.data() + base_.size());
  }
  bool has_base() const { return !base_.empty(); }

  /// The lines written from now on, but for copied ones, were read by a reader whose bytes may
  /// be read up to `readable_end`.
  void read_from(const char* readable_end) { readable_end_ = readable_end; }

  /// Writes `line` at `level`; a raw line byte for byte, a blank one as its line end alone.
  VELT_INLINE void write_line(const SourceLine& line, std::size_t level) {
    write_line(line, level, readable_end_);
  }
  /// As write_line, for a line whose bytes were copied out of the text read.
  void write_copied_line(const SourceLine& line, std::size_t level) {
    write_line(line, level, line.end);
  }
  /// As write_line, with `code`, whose bytes may be read up to `readable_end`, in place of the
  /// line's written() bytes: the line's inside rewritten.
  void write_line_as(const SourceLine& line, std::size_t level, std::string_view code,
                     const char* readable_end) {
    write_line(line, level, code.data(), code.size(), readable_end);
  }
  /// Writes `line` after `lead` and `blanks` blanks.
  void write_shifted_line(const SourceLine& line, const Indentation& lead, std::size_t blanks) {
    write_shifted_line_as(line, lead, blanks, line.written(), readable_end_);
  }
  /// As write_shifted_line, with `code` as for write_line_as.
  void write_shifted_line_as(const SourceLine& line, const Indentation& lead, std::size_t blanks,
                             std::string_view code, const char* readable_end);
  /// Writes a separator line `width` wide for input line `origin`, whose bytes were `input`
  /// (0 and nothing for one inserted).
  void write_separator(std::size_t width, std::string_view line_end, std::size_t origin,
                       std::string_view input);
  /// Writes `output` in place of `input`, the bytes the text begins with before its line 1
  /// (byte order marks): they belong to no line, and come with the first.
  void write_prefix(std::string_view input, std::string_view output);
  /// Ends the text: the edits are complete.
  void finish();

  /// The width of `level` levels: columns, or tabs.
  std::size_t indent_width(std::size_t level) const { return tabs_ ? level : level * indent_; }
  /// The indentation a line at `level` is written with.
  Indentation indentation(std::size_t level) const {
    const std::size_t count = indentation_count(level);
    std::size_t column = base_column_ + count;
    if (tabs_ && count != 0) column = (base_column_ / 8 + count) * 8;
    return Indentation{nullptr, count, column, has_base()};
  }

  std::vector<std::size_t>& origin() { return origin_; }
  std::vector<LineEdit>& edits() { return edits_; }

 private:
  VELT_INLINE void write_line(const SourceLine& line, std::size_t level, const char* readable_end) {
    write_line(line, level, line.core_begin,
               static_cast<std::size_t>(line.kept_end - line.core_begin), readable_end);
  }
  /// Writes `line` with the `kept` bytes at `code` after its indentation.
  VELT_INLINE void write_line(const SourceLine& line, std::size_t level, const char* code,
                              std::size_t kept, const char* readable_end);
  /// How many indentation bytes a line at `level` is written with.
  std::size_t indentation_count(std::size_t level) const {
    return level != 0 && indent_width(1) != 0 ? indent_width(level) : 0;
  }
  /// Ends the output line, which came from input line `origin` (0: inserted), `input`.
  VELT_INLINE void end_line(std::size_t origin, const char* input, const char* input_end) {
    if (!notes_lines_) return;
    if (keep_origin_) origin_.push_back(origin);
    if (keep_edits_) note_edit(origin, {input, static_cast<std::size_t>(input_end - input)});
  }
  void note_edit(std::size_t origin, std::string_view input);
  /// Input line `line` gives no output line.
  void drop_line(const SourceLine& line);
  void append(std::string_view bytes) {
    std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
    written_ += bytes.size();
  }
  // `out_` is sized beyond what is written, `written_` bytes, so that lines go in by blocks
  // without a check on each byte.
  /// Room for `count` bytes and a block more at the end of what is written.
  char* room(std::size_t count) {
    if (out_->size() - written_ < count + block_size) grow(count);
    return out_->data() + written_;
  }
  void grow(std::size_t count);
  /// Hands what is written to the sink and, if it took some, makes room for `count` bytes
  /// after what it left; false if it took none.
  bool handed_over(std::size_t count);

  std::size_t indent_;
  bool tabs_;
  std::string base_;
  std::size_t base_column_ = 0;
  bool keep_origin_;
  bool keep_edits_;
  bool notes_lines_;
  std::vector<std::size_t> origin_;
  std::string* out_ = nullptr;
  std::size_t written_ = 0;
  const char* readable_end_ = nullptr;
  ChunkSink sink_;
  std::size_t chunk_bound_ = 0;
  std::size_t chunk_room_ = 0;  ///< with a sink, the room the output is given after a chunk
  // The edits: each replacement holds as many lines as it replaces, or is the removal of one.
  std::vector<LineEdit> edits_;
  std::size_t line_start_ = 0;    ///< where the output line being written begins in `out_`
  std::size_t next_line_ = 1;     ///< the input line after the last one written
  bool last_edit_grows_ = false;  ///< the last edit replaces lines one for one
  std::string prefix_input_;      ///< before line 1, while line 1 is not written
  std::string prefix_output_;     ///< written for it, while no output line is
  bool prefix_input_waits_ = false;
  bool prefix_output_waits_ = false;
};

namespace layout_bytes {

/// A block of blanks and one of tabs, to indent from.
constexpr auto filled_block(char byte) {
  std::array<char, block_size> block{};
  block.fill(byte);
  return block;
}
inline constexpr std::array<char, block_size> blank_block = filled_block(' ');
inline constexpr std::array<char, block_size> tab_block = filled_block('\t');

/// Writes `count` copies of the blank or tab in `block`, to a place with a block of room behind
/// them: most indentations are one block's store, not a call.
VELT_INLINE void indent_by_blocks(char* to, const std::array<char, block_size>& block,
                                  std::size_t count) {
  if (count <= block_size) {
    copy_by_blocks(to, block.data(), count);
  } else {
    std::memset(to, block[0], count);
  }
}

/// Copies `count` bytes that may be read up to `readable_end`, to a place with a block of room
/// behind them.
VELT_INLINE void copy_line_bytes(char* to, const char* from, std::size_t count,
                                 const char* readable_end) {
  constexpr std::size_t longest_by_blocks = 4 * block_size;
  const std::size_t rounded = (count + block_size - 1) / block_size * block_size;
  if (count <= longest_by_blocks && static_cast<std::size_t>(readable_end - from) >= rounded) {
    copy_by_blocks(to, from, count);
  } else {
    std::memcpy(to, from, count);
  }
}

}  // namespace layout_bytes

VELT_INLINE void LayoutWriter::write_line(const SourceLine& line, std::size_t level,
                                          const char* code, std::size_t kept,
                                          const char* readable_end) {
  if (line.raw) {
    append({line.begin, static_cast<std::size_t>(line.end - line.begin)});
  } else if (line.empty()) {
    // Blanks alone on the last line, with no line end, leave no line at all.
    if (line.content_end == line.end) {
      if (keep_edits_) drop_line(line);
      return;
    }
    append(line_end_of_size(line.line_end_size()));
  } else {
    const std::size_t base = base_.size();
    const std::size_t indentation = indentation_count(level);
    const std::size_t line_end_size = line.line_end_size();
    char* to = room(base + indentation + kept + line_end_size);
    if (base != 0) {
      std::memcpy(to, base_.data(), base);
      to += base;
    }
    layout_bytes::indent_by_blocks(to, tabs_ ? layout_bytes::tab_block : layout_bytes::blank_block,
                                   indentation);
    to += indentation;
    layout_bytes::copy_line_bytes(to, code, kept, readable_end);
    // Two bytes stored whatever the size, as there is room for them: whether blanks were cut
    // before the line end is too hard to guess for a branch.
    std::memcpy(to + kept, line_end_bytes + 2 - line_end_size, 2);
    written_ += base + indentation + kept + line_end_size;
  }
  end_line(line.number, line.begin, line.end);
}

}  // namespace velt
