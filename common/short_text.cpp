#include "common/short_text.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "common/fatal_stop.h"
#include "common/word_bytes.h"

namespace velt {

void ShortText::append(std::size_t count, char byte) {
  count = std::min(count, capacity - length_);
  std::memset(bytes_.data() + length_, byte, count);
  length_ = static_cast<std::uint8_t>(length_ + count);
}

namespace {

/// How many blanks and tabs `text` begins with. Eight bytes at a time: indents are long.
std::size_t leading_blanks_and_tabs(std::string_view text) {
  std::size_t count = 0;
  if constexpr (std::endian::native == std::endian::little) {
    while (text.size() - count >= 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + count, sizeof word);
      const std::uint64_t others = ~(bytes_equal_to(word, ' ') | bytes_equal_to(word, '\t')) &
                                   byte_high_bits;
      if (others != 0) return count + static_cast<std::size_t>(std::countr_zero(others)) / 8;
      count += 8;
    }
  }
  while (count < text.size() && (text[count] == ' ' || text[count] == '\t')) ++count;
  return count;
}

}  // namespace

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  text.remove_prefix(leading_blanks_and_tabs(text));
  return text;
}

ShortText trim_both(std::string_view text) { return ShortText(trimmed(text)); }

ShortText upper_ascii(std::string_view text) {
  ShortText result(text);
  char* bytes = result.data();
  const std::size_t length = result.length();  // read once: the stores below may alias it
  for (std::size_t i = 0; i < length; ++i) {
    // Without a branch, so that the compiler can take many bytes at a time.
    const auto byte = static_cast<unsigned char>(bytes[i]);
    const bool lower = static_cast<unsigned char>(byte - 'a') < 26;
    bytes[i] = static_cast<char>(byte - (lower ? 'a' - 'A' : 0));
  }
  return result;
}

std::size_t find_text(std::string_view needle, std::string_view text) {
  if (needle.empty()) return 0;
  const std::size_t found = text.find(needle);
  return found == std::string_view::npos ? 0 : found + 1;
}

ShortText join(std::string_view a, std::string_view b) {
  if (a.size() + b.size() >= ShortText::capacity) fatal_stop(303);
  ShortText result(a);
  result.append(b);
  return result;
}

ShortText repeat_text(std::string_view piece, std::size_t count) {
  ShortText result;
  if (piece.empty()) return result;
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
