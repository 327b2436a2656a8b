#pragma once
// Texts of at most 255 single bytes, held in place, and the few operations the tool needs on
// them. Positions given to and returned by these operations start at 1, as the tool's rules
// count them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velt {

class ShortText {
 public:
  static constexpr std::size_t capacity = 255;

  ShortText() = default;
  /// The first `capacity` bytes of `text`.
  explicit ShortText(std::string_view text) { append(text); }

  std::size_t length() const { return length_; }
  bool empty() const { return length_ == 0; }
  const char* data() const { return bytes_.data(); }
  std::string_view view() const { return {bytes_.data(), length_}; }
  operator std::string_view() const { return view(); }

  void clear() { length_ = 0; }
  /// Holds the first `capacity` bytes of `text` instead.
  void assign(std::string_view text) {
    clear();
    append(text);
  }
  /// Appends `byte` when there is room; false when the text is full.
  bool append(char byte) {
    if (length_ == capacity) return false;
    bytes_[length_++] = byte;
    return true;
  }
  /// Appends as many bytes of `more` as there is room for.
  void append(std::string_view more);
  /// Appends `count` copies of `byte`, as many as there is room for.
  void append(std::size_t count, char byte);

  friend bool operator==(const ShortText& a, const ShortText& b) { return a.view() == b.view(); }
  friend bool operator==(const ShortText& a, std::string_view b) { return a.view() == b; }

 private:
  std::array<char, capacity> bytes_;  ///< past the length: never read
  std::uint8_t length_ = 0;
};

/// The part of `text` left without its trailing blanks (tabs stay), then its leading blanks
/// and tabs.
std::string_view trimmed(std::string_view text);
/// `trimmed(text)` as a text of its own.
ShortText trim_both(const ShortText& text);
/// Letters a to z become A to Z; every other byte stays.
ShortText upper_ascii(std::string_view text);
/// Where the first `needle` in `text` begins, from 1; 0 when there is none or `needle` is empty.
std::size_t find_text(std::string_view needle, std::string_view text);
/// `a` followed by `b`; stops the run with 303 when that would be 255 characters or more.
ShortText join(std::string_view a, std::string_view b);
/// `count` copies of `piece`, or as many whole copies as fit in a `ShortText`.
ShortText repeat_text(std::string_view piece, std::size_t count);
/// The first `count` characters of `text`, all of it when it is shorter.
ShortText first_chars(std::string_view text, std::size_t count);
/// The part of `text` in front of the first `stop`, all of it when `stop` does not occur.
ShortText cut_before(std::string_view text, char stop);

}  // namespace velt
