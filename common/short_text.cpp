/*
 * Builds and cuts texts of bounded length. The results that are ShortText pass through its append
 * methods, which drop what does not fit; join alone stops the run instead.
 */
#include "common/short_text.h"

#include <algorithm>
#include <cstring>

#include "ascii/ascii.h"
#include "common/fatal_stop.h"

namespace velt {

void ShortText::append(std::size_t count, char byte) {
  // length_ never exceeds capacity, so the difference cannot wrap, and the new length still fits
  // in its one byte.
  count = std::min(count, capacity - length_);
  std::memset(bytes_.data() + length_, byte, count);
  length_ = static_cast<std::uint8_t>(length_ + count);
}

void ShortText::append(std::string_view more) {
  const std::size_t count = std::min(more.size(), capacity - length_);
  if (count != 0) std::memcpy(bytes_.data() + length_, more.data(), count);  // data() may be null
  length_ = static_cast<std::uint8_t>(length_ + count);
}

std::string_view trimmed(std::string_view text) {
  text = text.substr(0, text.find_last_not_of(' ') + 1);  // npos + 1 is 0: all blanks
  // For a text of tabs and blanks only, the search gives npos, and substr would throw on it; the
  // minimum makes the result empty.
  return text.substr(std::min(text.find_first_not_of(" \t"), text.size()));
}

ShortText trim_both(const ShortText& text) { return ShortText(trimmed(text)); }

ShortText upper_ascii(std::string_view text) {
  ShortText result;
  for (const char byte : text) {
    if (!result.append(ascii::to_upper(byte))) break;
  }
  return result;
}

std::size_t find_text(std::string_view needle, std::string_view text) {
  if (needle.empty()) return 0;
  const std::size_t found = text.find(needle);
  return found == std::string_view::npos ? 0 : found + 1;
}

ShortText join(std::string_view a, std::string_view b) {
  // Exactly 255 stops too, although it would fit: 200 and 54 characters join, 200 and 55 do not.
  if (a.size() + b.size() >= ShortText::capacity) fatal_stop(text_too_long);
  ShortText result(a);
  result.append(b);
  return result;
}

ShortText repeat_text(std::string_view piece, std::size_t count) {
  ShortText result;
  if (piece.empty()) return result;
  // Whole copies only: "ab" fits 255 / 2 = 127 times, 254 bytes, and a piece over 255 bytes gives
  // none.
  count = std::min(count, ShortText::capacity / piece.size());
  if (piece.size() == 1) {  // the indent: one fill in place of a copy per blank
    result.append(count, piece.front());
    return result;
  }
  for (std::size_t i = 0; i < count; ++i) result.append(piece);
  return result;
}

ShortText first_chars(std::string_view text, std::size_t count) {
  return ShortText(text.substr(0, std::min(count, text.size())));
}

ShortText cut_before(std::string_view text, char stop) {
  return ShortText(text.substr(0, text.find(stop)));
}

}  // namespace velt
