#include "format/layout_writer.h"

#include <algorithm>

namespace velt {

void LayoutWriter::begin_output(std::string& out, std::size_t expected) {
  out_ = &out;
  written_ = out.size();
  out.resize(written_ + expected + block_size);
}

void LayoutWriter::end_output() {
  out_->resize(written_);
  out_ = nullptr;
}

void LayoutWriter::grow(std::size_t count) {
  out_->resize(std::max(out_->size() + out_->size() / 2, written_ + count + 2 * block_size));
}

void LayoutWriter::write_shifted_line(const SourceLine& line, const Indentation& lead,
                                      std::size_t blanks) {
  const auto kept = static_cast<std::size_t>(line.kept_end - line.core_begin);
  const std::size_t line_end_size = line.line_end_size();
  char* to = room(lead.count + blanks + kept + line_end_size);
  if (lead.bytes != nullptr) {
    std::memcpy(to, lead.bytes, lead.count);
  } else {
    std::memset(to, tabs_ ? '\t' : ' ', lead.count);
  }
  std::memset(to + lead.count, ' ', blanks);
  to += lead.count + blanks;
  layout_bytes::copy_line_bytes(to, line.core_begin, kept, readable_end_);
  std::memcpy(to + kept, line_end_bytes + 2 - line_end_size, 2);
  written_ += lead.count + blanks + kept + line_end_size;
  note_origin(line.number);
}

void LayoutWriter::write_separator(std::size_t width, std::string_view line_end,
                                   std::size_t origin) {
  const std::size_t dashes = std::max<std::size_t>(width, 2) - 1;
  char* to = room(1 + dashes + line_end.size());
  to[0] = '\'';
  std::memset(to + 1, '-', dashes);
  std::memcpy(to + 1 + dashes, line_end.data(), line_end.size());
  written_ += 1 + dashes + line_end.size();
  note_origin(origin);
}

}  // namespace velt
