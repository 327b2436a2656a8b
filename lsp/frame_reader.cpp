#include "lsp/frame_reader.h"

#include <algorithm>
#include <charconv>

#include "ascii/ascii.h"

namespace velt::lsp {
namespace {

constexpr std::string_view header_end = "\r\n\r\n";
constexpr std::string_view length_name = "content-length";

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

/// The Content-Length a header gives, or none when it gives none, or one that is no number.
std::optional<std::size_t> content_length(std::string_view header) {
  std::optional<std::size_t> length;
  while (!header.empty()) {
    const std::size_t end = std::min(header.find("\r\n"), header.size());
    const std::string_view field = header.substr(0, end);
    header.remove_prefix(std::min(end + 2, header.size()));
    const std::size_t colon = field.find(':');
    if (colon == std::string_view::npos ||
        !ascii::equal_ignoring_case(trimmed(field.substr(0, colon)), length_name))
      continue;
    const std::string_view value = trimmed(field.substr(colon + 1));
    std::size_t number = 0;
    const auto [end_of_number, error] =
        std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc{} || end_of_number != value.data() + value.size() || value.empty())
      return std::nullopt;
    length = number;
  }
  return length;
}

}  // namespace

void FrameReader::feed(std::string_view bytes) {
  if (start_ > 0 && start_ >= buffer_.size() / 2) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_ += bytes;
}

std::optional<Frame> FrameReader::next() {
  const std::string_view rest = std::string_view(buffer_).substr(start_);
  const std::size_t end = rest.find(header_end);
  if (end == std::string_view::npos) {
    if (rest.size() <= largest_header) return std::nullopt;
    start_ = buffer_.size();  // no header ends in sight: what came is dropped
    return Frame{{}, true};
  }
  const std::optional<std::size_t> length = content_length(rest.substr(0, end));
  const std::size_t body_start = end + header_end.size();
  if (!length || *length > largest_body || end > largest_header) {
    start_ += body_start;
    return Frame{{}, true};
  }
  if (rest.size() - body_start < *length) return std::nullopt;
  Frame frame{std::string(rest.substr(body_start, *length)), false};
  start_ += body_start + *length;
  return frame;
}

std::string framed(std::string_view body) {
  std::string message = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  message += body;
  return message;
}

}  // namespace velt::lsp
