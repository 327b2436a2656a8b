#include "format/source_lines.h"

namespace velt {
namespace {

/// The high bit of each byte of `word` that is neither a blank nor a tab.
std::uint64_t non_blank_bytes(std::uint64_t word) {
  return ~(bytes_equal_to(word, ' ') | bytes_equal_to(word, '\t')) & byte_high_bits;
}

constexpr bool words_in_memory_order = std::endian::native == std::endian::little;

/// The first byte from `p` on that is not a blank or tab, or `end`. Eight bytes are tested at
/// once where the text can be read that far: how many blanks a line begins with is too hard
/// to guess to test them one by one.
const char* skip_blanks(const char* p, const char* end, const char* text_end) {
  if constexpr (words_in_memory_order) {
    while (p < end && text_end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      const std::uint64_t found = non_blank_bytes(word);
      if (found != 0) return std::min(p + std::countr_zero(found) / 8, end);
      p += 8;
    }
    if (p > end) return end;
  }
  while (p < end && is_blank(*p)) ++p;
  return p;
}

/// Past the last byte before `end` that is not a blank or tab, or `begin`; the text can be
/// read from `text_begin` on.
const char* trim_blanks(const char* begin, const char* end, const char* text_begin) {
  if constexpr (words_in_memory_order) {
    while (end > begin && end - text_begin >= 8) {
      std::uint64_t word;
      std::memcpy(&word, end - 8, sizeof word);
      const std::uint64_t found = non_blank_bytes(word);
      if (found != 0) return std::max(end - std::countl_zero(found) / 8, begin);
      end -= 8;
    }
    if (end < begin) return begin;
  }
  while (end > begin && is_blank(end[-1])) --end;
  return end;
}

/// The last line feed in [begin, end), or null.
const char* find_last_line_feed(const char* begin, const char* end) {
  while (end - begin >= static_cast<std::ptrdiff_t>(block_size)) {
    const std::uint64_t found = ByteBlock::load(end - block_size).equal_to_any('\n');
    if (found != 0) return end - 1 - std::countl_zero(found);
    end -= block_size;
  }
  while (end > begin) {
    if (*--end == '\n') return end;
  }
  return nullptr;
}

}  // namespace

bool may_continue(const char* line_begin, const char* line_feed) {
  const char* end = line_feed;
  if (end > line_begin && end[-1] == '\r') --end;
  while (end > line_begin && is_blank(end[-1])) --end;
  return ends_with_continuation_mark(
      std::string_view(line_begin, static_cast<std::size_t>(end - line_begin)));
}

const char* statement_boundary_after(const char* begin, const char* from, const char* end) {
  while (from < end) {
    const char* line_feed = find_line_feed(from, end);
    if (line_feed == nullptr) return end;
    if (!may_continue(begin, line_feed)) return line_feed + 1;
    from = line_feed + 1;
  }
  return end;
}

const char* last_statement_boundary(const char* begin, const char* end) {
  while (end > begin) {
    const char* line_feed = find_last_line_feed(begin, end);
    if (line_feed == nullptr) return begin;
    if (!may_continue(begin, line_feed)) return line_feed + 1;
    end = line_feed;
  }
  return begin;
}

void LineReader::read_unless_binary(const char* p, const char* end, const char* readable_begin,
                                    const char* readable_end) {
  binary_ = std::memchr(p, '\0', static_cast<std::size_t>(end - p)) != nullptr;
  if (binary_) {
    lines_.clear();
    events_.clear();
    return;
  }
  read(p, end, readable_begin, readable_end, false);
}

void LineReader::read(const char* p, const char* const end, const char* readable_begin,
                      const char* readable_end, bool text_ends) {
  lines_.clear();
  events_.clear();
  readable_begin_ = readable_begin;
  readable_end_ = readable_end;
  end_ = end;
  text_ends_ = text_ends;
  resumes_statement_ = in_logical_line_;
  read_lines(p);
}

bool LineReader::read_on() {
  if (resume_at_ == nullptr) return false;
  lines_.clear();
  events_.clear();
  resumes_statement_ = true;
  read_lines(resume_at_);
  return true;
}

void LineReader::read_lines(const char* p) {
  const char* const end = end_;
  const char* const readable_end = readable_end_;
  resume_at_ = nullptr;
  while (p < end) {
    if (readable_end - p >= static_cast<std::ptrdiff_t>(block_size)) {
      const ByteBlock block = ByteBlock::load(p);
      const std::uint64_t line_feeds = block.equal_to_any('\n');
      // A part ends with a line feed, unless it ends the text: the first from p is in it.
      if (line_feeds != 0) {
        const auto line_feed = static_cast<std::size_t>(std::countr_zero(line_feeds));
        const bool cut = take_short_line(p, line_feed, block);
        p += line_feed + 1;
        if (cut) break;
        continue;
      }
    }
    const char* const line_feed = find_line_feed(p, end);
    const char* const line_end = line_feed == nullptr ? end : line_feed + 1;
    const bool cut = take_line(p, line_end);
    p = line_end;
    if (cut) break;
  }
  if (resume_at_ != nullptr) {
    // Cut at the line read last: the rest waits for read_on(), unless there is none.
    if (p == end) resume_at_ = nullptr;
    if (resume_at_ != nullptr) resume_at_ = p;
    return;
  }
  if (!in_logical_line_ || lines_.empty() || lines_.back().last) return;
  if (text_ends_) {
    end_logical_line();  // the text ends in a continued line
  } else {
    cut_logical_line();  // a caller that gave less than the statement: it goes on
    resume_at_ = nullptr;
  }
}

VELT_INLINE bool LineReader::take_short_line(const char* begin, std::size_t line_feed,
                                             const ByteBlock& block) {
  SourceLine line;
  line.begin = begin;
  const std::size_t cr_lf = line_feed > 0 && begin[line_feed - 1] == '\r' ? 1 : 0;
  const std::size_t content = line_feed - cr_lf;
  line.content_end = begin + content;
  line.end = begin + line_feed + 1;
  const std::uint64_t inside = low_bits(content);
  const std::uint64_t solid = ~block.equal_to_any(' ', '\t') & inside;
  const char* core_begin = line.content_end;
  const char* core_end = line.content_end;
  if (solid != 0) {
    core_begin = begin + std::countr_zero(solid);
    core_end = begin + (64 - std::countl_zero(solid));
  }
  scanner_.mark_line(begin, block.equal_to_any('"', '\'', ':') & inside);
  return take_scanned_line(line, core_begin, core_end, cr_lf == 0);
}

VELT_INLINE bool LineReader::take_line(const char* begin, const char* end) {
  SourceLine line;
  line.begin = begin;
  line.end = end;
  const bool line_feed = end > begin && end[-1] == '\n';
  const bool cr_lf = line_feed && end - begin >= 2 && end[-2] == '\r';
  line.content_end = end - (line_feed ? 1 : 0) - (cr_lf ? 1 : 0);
  const char* core_begin = skip_blanks(begin, line.content_end, readable_end_);
  const char* core_end = trim_blanks(core_begin, line.content_end, readable_begin_);
  return take_scanned_line(line, core_begin, core_end, line_feed && !cr_lf);
}

VELT_INLINE bool LineReader::take_scanned_line(SourceLine& line, const char* core_begin,
                                               const char* core_end, bool after_lone_line_feed) {
  if (!in_logical_line_) {
    scanner_.begin_logical_line();
    bound_.reset();
    in_logical_line_ = true;
  }
  line.number = lines_.size() + 1;
  line.core_begin = core_begin;
  const LineScan& scan = scanner_.scan_line(
      std::string_view(core_begin, static_cast<std::size_t>(core_end - core_begin)), line.number,
      line.begin, readable_end_);
  line.continues = scan.continues;
  line.comment = scan.comment_only;
  line.format_switch = scan.format_switch;
  // Blanks at the end stay inside a string that is not closed (QBasic prints them), and after
  // a CR before a lone LF, which their removal would turn into a CR LF.
  const bool after_cr = core_end > core_begin && core_end[-1] == '\r' && after_lone_line_feed;
  line.kept_end = scan.open_string || after_cr ? line.content_end : core_end;
  line.last = false;
  line.cut = false;
  lines_.push_back(line);
  if (!line.continues) {
    end_logical_line();
    return false;
  }
  if (!bound_.cut_after(static_cast<std::size_t>(core_end - core_begin))) return false;
  cut_logical_line();
  resume_at_ = line.end;
  return true;
}

void LineReader::end_logical_line() {
  scanner_.end_logical_line();
  SourceLine& last = lines_.back();
  last.last = true;
  last.labelled = scanner_.labelled();
  last.events_end = static_cast<std::uint32_t>(events_.size());
  in_logical_line_ = false;
}

void LineReader::cut_logical_line() {
  SourceLine& last = lines_.back();
  last.last = true;
  last.cut = true;
  last.labelled = scanner_.labelled();
  last.events_end = static_cast<std::uint32_t>(events_.size());
  scanner_.forget_lines(lines_.size());
}

StatementWatch::Step StatementWatch::take_line(const char* begin, const char* end) {
  if (!inside_) {
    scanner_.begin_logical_line();
    bound_.reset();
    lines_ = 0;
    inside_ = true;
  }
  const bool line_feed = end > begin && end[-1] == '\n';
  const bool cr_lf = line_feed && end - begin >= 2 && end[-2] == '\r';
  const char* const content_end = end - (line_feed ? 1 : 0) - (cr_lf ? 1 : 0);
  const char* const core_begin = skip_blanks(begin, content_end, content_end);
  const char* const core_end = trim_blanks(core_begin, content_end, core_begin);
  const std::string_view core(core_begin, static_cast<std::size_t>(core_end - core_begin));
  ++lines_;
  const bool continues = scanner_.scan_line(core, lines_, begin, core_end).continues;
  scanner_.keep_words();  // the lines are in a buffer that grows
  // Only the last event may still be written to (a FOR's variable): the others may go.
  if (events_.size() > 1) events_.erase(events_.begin(), events_.end() - 1);
  if (!continues) {
    scanner_.end_logical_line();
    events_.clear();
    inside_ = false;
    return Step::ends;
  }
  if (!bound_.cut_after(core.size())) return Step::goes_on;
  scanner_.forget_lines(lines_);
  events_.clear();
  lines_ = 0;
  return Step::cut;
}

}  // namespace velt
