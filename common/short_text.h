#pragma once
// Texts of at most 255 single bytes, held in place, and the few operations the tool needs on
// them. Positions given to and returned by these operations start at 1, as the tool's rules
// count them.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/word_bytes.h"

namespace velt {

class ShortText {
 public:
  static constexpr std::size_t capacity = 255;
  /// The bytes held in place: `capacity`, and room behind them for a block, so that loops may
  /// load or store whole blocks of 64 bytes from any place in the text. All start as zero.
  static constexpr std::size_t room = capacity + block_size;

  ShortText() = default;
  /// The first `capacity` bytes of `text`.
  explicit ShortText(std::string_view text) { append(text); }

  std::size_t length() const { return length_; }
  bool empty() const { return length_ == 0; }
  const char* data() const { return bytes_.data(); }
  char* data() { return bytes_.data(); }
  std::string_view view() const { return {bytes_.data(), length_}; }
  /// Takes the first `length` bytes held as the text, for a writer that stored them through
  /// `data()`; at most `capacity`.
  void set_length(std::size_t length) { length_ = static_cast<std::uint8_t>(length); }
  operator std::string_view() const { return view(); }

  void clear() { length_ = 0; }
  /// Appends `byte` when there is room; false when the text is full.
  bool append(char byte) {
    if (length_ == capacity) return false;
    bytes_[length_++] = byte;
    return true;
  }
  /// Appends as many bytes of `more` as there is room for. Inline: the reader appends to
  /// every line it reads.
  void append(std::string_view more) {
    const std::size_t count = std::min(more.size(), capacity - length_);
    copy_few_bytes(bytes_.data() + length_, more.data(), count);
    length_ = static_cast<std::uint8_t>(length_ + count);
  }
  /// Appends `count` copies of `byte`, as many as there is room for.
  void append(std::size_t count, char byte);

  friend bool operator==(const ShortText& a, const ShortText& b) { return a.view() == b.view(); }
  friend bool operator==(const ShortText& a, std::string_view b) { return a.view() == b; }

 private:
  std::array<char, room> bytes_{};
  std::uint8_t length_ = 0;
};

/// A part of the text of a `ShortText`. The room behind the text is there too: loops may read
/// from the part whole blocks of 64 bytes, past its end.
class TextPart {
 public:
  TextPart(const ShortText& whole, std::size_t from, std::size_t length)
      : data_(whole.data() + from), length_(length) {}
  const char* data() const { return data_; }
  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  std::string_view view() const { return {data_, length_}; }
  operator std::string_view() const { return view(); }

 private:
  const char* data_;
  std::size_t length_;
};

/// `trimmed` for a text longer than a block, a chunk at a time.
TextPart trimmed_beyond_block(const ShortText& text);

/// The part of `text` left without its trailing blanks (tabs stay), then its leading blanks
/// and tabs. Inline: this runs for every line, and most lines fit in one block, whose two
/// masks tell both ends. The block is loaded from the start of the text, at the places
/// where a reader stores whole chunks, so the bytes come straight from those stores.
inline TextPart trimmed(const ShortText& text) {
  if (text.length() > block_size) return trimmed_beyond_block(text);
  const ByteBlock block = ByteBlock::load(text.data());
  const std::uint64_t blanks = block.equal_to_any(' ');
  const std::uint64_t kept = ~blanks & low_bits_of_block(text.length());
  const std::size_t end =
      kept == 0 ? 0 : block_size - static_cast<std::size_t>(std::countl_zero(kept));
  // The first byte that is no blank or tab is looked for in the whole text, not only up to
  // `end`, so that both are found at once: between `end` and the length there are only blanks.
  const std::uint64_t body =
      ~(blanks | block.equal_to_any('\t')) & low_bits_of_block(text.length());
  const std::size_t start = std::min(static_cast<std::size_t>(std::countr_zero(body)), end);
  return TextPart(text, start, end - start);
}
/// `trimmed(text)` as a text of its own.
ShortText trim_both(const ShortText& text);
/// Letters a to z become A to Z; every other byte stays.
ShortText upper_ascii(std::string_view text);
/// Where the first `needle` in `text` begins, from 1; 0 when there is none or `needle` is empty.
std::size_t find_text(std::string_view needle, std::string_view text);
/// A plain prefix test: true when `find_text(keyword, text)` is 1. Inline: it runs a dozen
/// times for every line.
inline bool starts_with(std::string_view text, std::string_view keyword) {
  return !keyword.empty() && text.starts_with(keyword);
}
/// `a` followed by `b`; stops the run with 303 when that would be 255 characters or more.
ShortText join(std::string_view a, std::string_view b);
/// `count` copies of `piece`, or as many whole copies as fit in a `ShortText`.
ShortText repeat_text(std::string_view piece, std::size_t count);
/// The first `count` characters of `text`, all of it when it is shorter.
ShortText first_chars(std::string_view text, std::size_t count);
/// The part of `text` in front of the first `stop`, all of it when `stop` does not occur.
ShortText cut_before(std::string_view text, char stop);

}  // namespace velt
