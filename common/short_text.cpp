#include "common/short_text.h"

#include <algorithm>
#include <cstring>

#include "common/fatal_stop.h"

namespace velt {

void ShortText::append(std::string_view more) {
  const std::size_t count = std::min(more.size(), capacity - length_);
  std::memcpy(bytes_.data() + length_, more.data(), count);
  length_ = static_cast<std::uint8_t>(length_ + count);
}

ShortText trim_both(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return ShortText(text);
}

ShortText upper_ascii(std::string_view text) {
  ShortText result(text);
  char* bytes = result.data();
  for (std::size_t i = 0; i < result.length(); ++i) {
    if (bytes[i] >= 'a' && bytes[i] <= 'z') bytes[i] = static_cast<char>(bytes[i] - 'a' + 'A');
  }
  return result;
}

std::size_t find_text(std::string_view needle, std::string_view text) {
  if (needle.empty()) return 0;
  const std::size_t found = text.find(needle);
  return found == std::string_view::npos ? 0 : found + 1;
}

bool starts_with(std::string_view text, std::string_view keyword) {
  return !keyword.empty() && text.starts_with(keyword);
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
