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

/// The CRs in `text`. Counted in blocks whose sums fit a byte, which compilers count many bytes
/// at a time: this runs over the whole document on every request.
std::size_t count_crs(std::string_view text) {
  constexpr std::size_t block = 255;
  std::size_t total = 0;
  for (std::size_t at = 0; at < text.size(); at += block) {
    const std::size_t end = std::min(text.size(), at + block);
    unsigned char in_block = 0;
    for (std::size_t i = at; i < end; ++i) in_block += text[i] == '\r' ? 1 : 0;
    total += in_block;
  }
  return total;
}

/// The CRs of `text` that come before an LF, counted as count_crs counts.
std::size_t count_crlfs(std::string_view text) {
  constexpr std::size_t block = 255;
  const std::size_t pairs = text.empty() ? 0 : text.size() - 1;
  std::size_t total = 0;
  for (std::size_t at = 0; at < pairs; at += block) {
    const std::size_t end = std::min(pairs, at + block);
    unsigned char in_block = 0;
    for (std::size_t i = at; i < end; ++i) {
      const int cr = text[i] == '\r' ? 1 : 0;
      const int lf = text[i + 1] == '\n' ? 1 : 0;
      in_block += static_cast<unsigned char>(cr & lf);  // no branch: many bytes at a time
    }
    total += in_block;
  }
  return total;
}

}  // namespace

bool has_lone_crs(std::string_view text) {
  return text.find('\r') != std::string_view::npos && count_crs(text) != count_crlfs(text);
}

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

/// Where the lines of `text` begin, each after an LF; counts in `crlf` the LFs after a CR.
std::vector<std::size_t> starts_after_line_feeds(std::string_view text, std::size_t& crlf) {
  std::vector<std::size_t> starts{0};
  crlf = 0;
  for (std::size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1)) {
    if (i > 0 && text[i - 1] == '\r') ++crlf;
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
  std::size_t crlf = 0;
  starts_ = starts_after_line_feeds(text, crlf);
  // Where every CR comes before an LF, the LFs alone end lines.
  lone_crs_ = count_crs(text) != crlf;
  if (!lone_crs_) return;
  starts_.assign(1, 0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool lone_cr = text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n');
    if (text[i] == '\n' || lone_cr) starts_.push_back(i + 1);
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

std::size_t LineIndex::line_of(std::size_t offset) const {
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  return static_cast<std::size_t>(after - starts_.begin()) - 1;
}

Position LineIndex::position_of(std::size_t offset) const {
  offset = std::min(offset, text_.size());
  const std::size_t line = line_of(offset);
  const std::size_t start = starts_[line];
  return Position{line, units_in(text_.substr(start, offset - start), encoding_)};
}

LayoutLines::LayoutLines(const LineIndex& index) : text_(index.text()) {
  if (!index.has_lone_crs()) {
    starts_ = index.starts();
    return;
  }
  std::size_t crlf = 0;
  own_starts_ = starts_after_line_feeds(text_, crlf);
  starts_ = own_starts_;
}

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
