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

TextPart trimmed_beyond_block(const ShortText& text) {
  const char* bytes = text.data();
  std::size_t end = text.length();
  while (end > 0) {  // trailing blanks: the run of them that ends the chunk before `end`
    const std::size_t from = end >= chunk_size ? end - chunk_size : 0;
    const std::size_t count = end - from;
    const unsigned blanks = ByteChunk::load(bytes + from).equal_to(' ') & low_bits(count);
    const auto run = static_cast<std::size_t>(
        std::countl_one(static_cast<std::uint16_t>(blanks << (chunk_size - count))));
    end -= run;
    if (run < count) break;
  }
  std::size_t start = 0;
  while (start < end) {  // leading blanks and tabs
    const ByteChunk chunk = ByteChunk::load(bytes + start);
    const unsigned indent =
        chunk.equal_to_any(' ', '\t') & low_bits(std::min(end - start, chunk_size));
    const auto run = static_cast<std::size_t>(std::countr_one(indent));
    start += run;
    if (run < chunk_size) break;
  }
  return TextPart(text, start, end - start);
}

ShortText trim_both(const ShortText& text) { return ShortText(trimmed(text)); }

ShortText upper_ascii(std::string_view text) {
  ShortText result(text);
  // A word at a time, into the room behind the text where the last word goes past it.
  char* bytes = result.data();
  for (std::size_t i = 0; i < result.length(); i += sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    word = upper_ascii_word(word);
    std::memcpy(bytes + i, &word, sizeof word);
  }
  return result;
}

std::size_t find_text(std::string_view needle, std::string_view text) {
  if (needle.empty()) return 0;
  const std::size_t found = text.find(needle);
  return found == std::string_view::npos ? 0 : found + 1;
}

ShortText join(std::string_view a, std::string_view b) {
  if (a.size() + b.size() >= ShortText::capacity) fatal_stop(text_too_long);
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
