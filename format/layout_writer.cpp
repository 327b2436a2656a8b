#include "format/layout_writer.h"

#include <algorithm>
#include <utility>

namespace velt {

void LayoutWriter::begin_output(std::string& out, std::size_t expected) {
  out_ = &out;
  written_ = out.size();
  line_start_ = written_;
  if (sink_) {
    // The largest room yet: the end of the text (or a cut statement) brings little, but may
    // lay out a whole piece read before it.
    expected = std::min(expected, chunk_bound_);
    chunk_room_ = std::max(chunk_room_, expected + block_size);
  }
  out.resize(written_ + expected + block_size);
}

void LayoutWriter::end_output() {
  out_->resize(written_);
  out_ = nullptr;
}

void LayoutWriter::grow(std::size_t count) {
  // Called before a line is written: what is written so far are whole lines.
  if (sink_ && written_ != 0 && handed_over(count)) return;
  out_->resize(std::max(out_->size() + out_->size() / 2, written_ + count + 2 * block_size));
}

bool LayoutWriter::handed_over(std::size_t count) {
  const std::size_t held = written_;
  out_->resize(written_);
  sink_(*out_);
  written_ = out_->size();
  line_start_ = written_;
  // A sink that keeps the layout (printing holds it whole) lets it grow as it would without.
  if (written_ >= held) return false;
  out_->resize(written_ + std::max(chunk_room_, count + 2 * block_size));
  return true;
}

void LayoutWriter::write_shifted_line_as(const SourceLine& line, const Indentation& lead,
                                         std::size_t blanks, std::string_view code,
                                         const char* readable_end) {
  const std::size_t kept = code.size();
  const std::size_t line_end_size = line.line_end_size();
  const std::size_t base = lead.on_base ? base_.size() : 0;
  char* to = room(base + lead.count + blanks + kept + line_end_size);
  std::memcpy(to, base_.data(), base);
  to += base;
  if (lead.bytes != nullptr) {
    std::memcpy(to, lead.bytes, lead.count);
  } else {
    std::memset(to, tabs_ ? '\t' : ' ', lead.count);
  }
  std::memset(to + lead.count, ' ', blanks);
  to += lead.count + blanks;
  layout_bytes::copy_line_bytes(to, code.data(), kept, readable_end);
  std::memcpy(to + kept, line_end_bytes + 2 - line_end_size, 2);
  written_ += base + lead.count + blanks + kept + line_end_size;
  end_line(line.number, line.begin, line.end);
}

void LayoutWriter::write_separator(std::size_t width, std::string_view line_end, std::size_t origin,
                                   std::string_view input) {
  const std::size_t dashes = std::max<std::size_t>(width, 2) - 1;
  const std::size_t base = base_.size();
  char* to = room(base + 1 + dashes + line_end.size());
  std::memcpy(to, base_.data(), base);
  to += base;
  to[0] = '\'';
  std::memset(to + 1, '-', dashes);
  std::memcpy(to + 1 + dashes, line_end.data(), line_end.size());
  written_ += base + 1 + dashes + line_end.size();
  end_line(origin, input.data(), input.data() + input.size());
}

void LayoutWriter::write_prefix(std::string_view input, std::string_view output) {
  append(output);
  if (!keep_edits_) return;
  prefix_input_.assign(input);
  prefix_output_.assign(output);
  prefix_input_waits_ = true;
  prefix_output_waits_ = true;
  line_start_ = written_;
}

void LayoutWriter::note_edit(std::size_t origin, std::string_view input) {
  std::string_view output(out_->data() + line_start_, written_ - line_start_);
  line_start_ = written_;
  std::string joined_output;
  std::string joined_input;
  if (prefix_output_waits_) {
    prefix_output_waits_ = false;
    joined_output = prefix_output_ + std::string(output);
    output = joined_output;
  }
  if (prefix_input_waits_ && origin == 1) {
    prefix_input_waits_ = false;
    joined_input = prefix_input_ + std::string(input);
    input = joined_input;
  }
  if (origin == 0) {
    // Inserted before the next input line: with the lines inserted there before it.
    if (!edits_.empty() && edits_.back().count == 0 && edits_.back().first == next_line_) {
      edits_.back().lines += output;
    } else {
      edits_.push_back(LineEdit{next_line_, 0, std::string(output)});
      last_edit_grows_ = false;
    }
    return;
  }
  next_line_ = origin + 1;
  if (output == input) return;
  if (last_edit_grows_ && !edits_.empty() && edits_.back().first + edits_.back().count == origin) {
    ++edits_.back().count;
    edits_.back().lines += output;
    return;
  }
  edits_.push_back(LineEdit{origin, 1, std::string(output)});
  last_edit_grows_ = true;
}

void LayoutWriter::drop_line(const SourceLine& line) {
  // What is waiting to be written with a line (byte order marks) is all that stays of it.
  std::string lines;
  if (prefix_output_waits_) lines = prefix_output_;
  prefix_output_waits_ = false;
  prefix_input_waits_ = false;
  edits_.push_back(LineEdit{line.number, 1, std::move(lines)});
  last_edit_grows_ = false;
  next_line_ = line.number + 1;
}

void LayoutWriter::finish() {
  // A text of byte order marks alone, and blanks: no line was written.
  if (keep_edits_ && prefix_input_waits_ && prefix_output_waits_ &&
      prefix_input_ != prefix_output_) {
    edits_.push_back(LineEdit{1, 1, prefix_output_});
  }
  prefix_input_waits_ = false;
  prefix_output_waits_ = false;
}

}  // namespace velt
