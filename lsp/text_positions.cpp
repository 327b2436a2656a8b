#include "lsp/text_positions.h"

#include <algorithm>

namespace velt::lsp {
namespace {

/// The length of the UTF-8 sequence at the start of `text`, or 1 where none is valid there.
std::size_t sequence_length(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 1;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  if (length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

/// The units a sequence of `length` bytes counts as.
std::size_t units_of(std::size_t length, PositionEncoding encoding) {
  if (encoding == PositionEncoding::utf8) return length;
  return length == 4 ? 2 : 1;  // outside the basic plane: a surrogate pair
}

}  // namespace

std::size_t units_in(std::string_view text, PositionEncoding encoding) {
  if (encoding == PositionEncoding::utf8) return text.size();
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = sequence_length(text.substr(i));
    units += units_of(length, encoding);
    i += length;
  }
  return units;
}

std::size_t bytes_for_units(std::string_view text, std::size_t units, PositionEncoding encoding) {
  std::size_t bytes = 0;
  std::size_t counted = 0;
  while (bytes < text.size()) {
    const std::size_t length = sequence_length(text.substr(bytes));
    if (counted + units_of(length, encoding) > units) break;
    counted += units_of(length, encoding);
    bytes += length;
  }
  return bytes;
}

namespace {

/// Where the lines of `text` begin, each after an LF.
std::vector<std::size_t> starts_after_line_feeds(std::string_view text) {
  std::vector<std::size_t> starts{0};
  for (std::size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1)) {
    starts.push_back(i + 1);
  }
  return starts;
}

/// The bytes from `start` to `next`, where the next line begins (past the text's size for the
/// last line), without the LF, CR LF or CR that ends them.
std::string_view without_line_end(std::string_view text, std::size_t start, std::size_t next) {
  std::size_t end = std::min(next, text.size());
  if (next <= text.size()) {
    if (end > start && text[end - 1] == '\n') --end;
    if (end > start && text[end - 1] == '\r') --end;
  }
  return text.substr(start, end - start);
}

}  // namespace

LineIndex::LineIndex(std::string_view text, PositionEncoding encoding)
    : text_(text), encoding_(encoding) {
  if (text.find('\r') == std::string_view::npos) {
    starts_ = starts_after_line_feeds(text);
    return;
  }
  starts_.push_back(0);
  for (std::size_t i = text.find_first_of("\r\n"); i != std::string_view::npos;
       i = text.find_first_of("\r\n", i + 1)) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    starts_.push_back(i + 1);
  }
}

std::string_view LineIndex::line_content(std::size_t line) const {
  const std::size_t next = line + 1 < starts_.size() ? starts_[line + 1] : text_.size() + 1;
  return without_line_end(text_, starts_[line], next);
}

std::size_t LineIndex::offset_of(Position position) const {
  if (position.line >= starts_.size()) return text_.size();
  return starts_[position.line] +
         bytes_for_units(line_content(position.line), position.character, encoding_);
}

Position LineIndex::position_of(std::size_t offset) const {
  offset = std::min(offset, text_.size());
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  const auto line = static_cast<std::size_t>(after - starts_.begin()) - 1;
  const std::size_t start = starts_[line];
  return Position{line, units_in(text_.substr(start, offset - start), encoding_)};
}

LayoutLines::LayoutLines(std::string_view text)
    : text_(text), starts_(starts_after_line_feeds(text)) {}

std::string_view LayoutLines::content(std::size_t line) const {
  const std::size_t next = line + 1 < starts_.size() ? starts_[line + 1] : text_.size() + 1;
  return without_line_end(text_, starts_[line], next);
}

std::size_t LayoutLines::line_at(std::size_t offset) const {
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  return static_cast<std::size_t>(after - starts_.begin()) - 1;
}

std::size_t layout_line_of(const LineIndex& index, const LayoutLines& lines, std::size_t line) {
  if (line < index.line_count()) return lines.line_at(index.line_start(line));
  return lines.count() + (line - index.line_count());
}

}  // namespace velt::lsp
