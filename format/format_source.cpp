#include "format/format_source.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <deque>

#include "common/byte_scan.h"

#include "format/block_stack.h"
#include "format/statement_scanner.h"

// The steps of a line are inlined where the compiler allows: the calls would cost as much as
// what most lines need.
#if defined(__GNUC__)
#define VELT_INLINE [[gnu::always_inline]] inline
#else
#define VELT_INLINE inline
#endif

namespace velt {
namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

bool is_blank(char byte) { return byte == ' ' || byte == '\t'; }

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

/// The first line feed in [p, end), or null: a block at a time, as most lines fit in one.
const char* find_line_feed(const char* p, const char* end) {
  while (end - p >= static_cast<std::ptrdiff_t>(block_size)) {
    const std::uint64_t found = ByteBlock::load(p).equal_to_any('\n');
    if (found != 0) return p + std::countr_zero(found);
    p += block_size;
  }
  return static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
}

/// The bytes of a line end, and two more that may be copied with it.
constexpr char line_end_bytes[4] = {'\r', '\n', '\0', '\0'};

/// A line's line end, from its length: the bytes are known, so it outlives the text.
std::string_view line_end_of_size(std::size_t size) { return {line_end_bytes + 2 - size, size}; }

/// Copies `count` bytes that may be read up to `readable_end`, to a place with a block of room
/// behind them.
void copy_line_bytes(char* to, const char* from, std::size_t count, const char* readable_end) {
  constexpr std::size_t longest_by_blocks = 4 * block_size;
  const std::size_t rounded = (count + block_size - 1) / block_size * block_size;
  if (count <= longest_by_blocks && static_cast<std::size_t>(readable_end - from) >= rounded) {
    copy_by_blocks(to, from, count);
  } else {
    std::memcpy(to, from, count);
  }
}

/// One physical line of the input, as pointers into the text it is in.
struct SourceLine {
  const char* begin;        ///< its first byte
  const char* core_begin;   ///< its first byte that is not a blank or tab
  const char* kept_end;     ///< the end of the bytes written after the indentation
  const char* content_end;  ///< where its line end begins
  const char* end;          ///< past its line end
  const char* readable_end;  ///< of the text it is in: bytes up to here may be read
  std::size_t number;       ///< 1-based
  bool raw;                 ///< between $FORMAT:OFF and $FORMAT:ON: written byte for byte
  bool continues;           ///< the next line belongs to the same statement
  bool held;                ///< a copy kept by the layout, as the text it was in is gone

  bool empty() const { return core_begin == kept_end; }
  std::size_t line_end_size() const { return static_cast<std::size_t>(end - content_end); }
  std::string_view written() const {
    return {core_begin, static_cast<std::size_t>(kept_end - core_begin)};
  }
};

/// An apostrophe and one or more dashes, nothing else.
bool is_separator_text(std::string_view text) {
  return text.size() >= 2 && text.front() == '\'' &&
         text.find_first_not_of('-', 1) == std::string_view::npos;
}

}  // namespace

/// Lays out a text line by line, in one pass, as it arrives.
class SourceFormatter::Layout {
 public:
  Layout(const FormatOptions& options, bool keep_origin)
      : separators_(options.separators),
        tabs_(options.tabs),
        keep_origin_(keep_origin),
        indent_(static_cast<std::size_t>(std::clamp(options.indent, 0, 16))),
        blocks_(options.flat_procedures, warnings_),
        scanner_(blocks_) {}

  void feed(std::string_view piece, std::string& out);
  void finish(std::string& out);
  bool binary() const { return binary_; }
  std::vector<FormatWarning>& warnings() { return warnings_; }
  std::vector<std::size_t>& origin() { return origin_; }

 private:
  /// A separator line read, not yet written: a header on the next line re-draws it to its width.
  struct SeparatorAbove {
    bool present = false;
    std::size_t number = 0;  ///< its input line
    std::size_t level = 0;   ///< it is written at
    std::size_t width = 0;   ///< of its apostrophe and dashes
    std::size_t line_end_size = 0;
  };
  /// A header just written, which the next line gets a separator after.
  struct HeaderAbove {
    bool present = false;
    std::size_t width = 0;  ///< of its first line, indented
    std::size_t line_end_size = 0;
  };

  /// Formats the complete lines of [p, end), the text that can be read from `readable_begin`
  /// on; returns where the first line without its line feed begins (`end` when there is none).
  const char* take_lines(const char* p, const char* end, const char* readable_begin);
  /// Takes the line at `begin` whose line feed is its byte `line_feed`, in `block`, the 64 bytes
  /// that begin there.
  void take_short_line(const char* begin, std::size_t line_feed, const ByteBlock& block,
                       const char* readable_end);
  /// Takes the line [begin, end), whose line feed is `end[-1]` or which ends the text.
  void take_line(const char* begin, const char* end, const char* readable_begin,
                 const char* readable_end);
  /// Scans `line`, whose core is [core_begin, core_end), and writes its logical line when it
  /// is the last of it; else keeps it.
  void take_scanned_line(SourceLine& line, const char* core_begin, const char* core_end,
                         bool after_lone_line_feed);
  /// The text begins with byte order marks, blanks around them: writes the marks, and returns
  /// where line 1 begins.
  const char* take_byte_order_marks(const char* p, const char* end);
  /// Copies the lines of the logical line being read that point into a text about to go.
  void hold_logical_lines();
  void finish_logical_line();
  /// Writes the separator under the header above: the logical line, when it is a separator
  /// already (returns true: the line is written), or a new one in front of it.
  bool write_separator_below_header();
  void write_separator_above_header(std::size_t width, const SourceLine& header);
  /// Writes the separator line read before, where it was not re-drawn.
  void write_separator_above();
  void write_line(const SourceLine& line, std::size_t level);
  /// Writes a separator line for input line `origin` (0 for one inserted).
  void write_separator(std::size_t width, std::string_view line_end, std::size_t origin);
  std::size_t indent_width(std::size_t level) const { return tabs_ ? level : level * indent_; }
  /// A separator drawn by this program or left by an earlier run: only these are re-drawn.
  bool is_separator(const SourceLine& line) const {
    return separators_ && lines_ == 1 && !line.raw && is_separator_text(line.written());
  }
  void note_origin(std::size_t line) {
    if (keep_origin_) origin_.push_back(line);
  }

  // The output: `out_` is sized beyond what is written, `written_` bytes, so that lines go in
  // by blocks without a check on each byte.
  void begin_output(std::string& out, std::size_t expected);
  void end_output();
  /// Room for `count` bytes and a block more at the end of what is written.
  char* room(std::size_t count) {
    if (out_->size() - written_ < count + block_size) grow(count);
    return out_->data() + written_;
  }
  void grow(std::size_t count);
  void append(std::string_view bytes) {
    std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
    written_ += bytes.size();
  }

  bool separators_;
  bool tabs_;
  bool keep_origin_;
  std::size_t indent_;
  std::vector<FormatWarning> warnings_;
  std::vector<std::size_t> origin_;
  BlockStack blocks_;
  StatementScanner scanner_;
  std::string* out_ = nullptr;
  std::size_t written_ = 0;
  bool binary_ = false;
  bool at_start_ = true;                ///< no line taken yet: byte order marks may come
  std::size_t number_ = 0;              ///< of the last line taken
  std::string partial_;                 ///< the bytes after the last line feed fed
  std::deque<std::string> held_;        ///< copies of lines of the logical line being read
  /// The physical lines of the logical line being read: the first `lines_` of `logical_`,
  /// which keeps its places, so that most lines are taken without a vector's bookkeeping.
  std::vector<SourceLine> logical_ = std::vector<SourceLine>(1);
  std::size_t lines_ = 0;
  bool format_off_ = false;             ///< after a $FORMAT:OFF line, before a $FORMAT:ON one
  bool format_off_at_start_ = false;    ///< as it was at the start of the logical line
  std::size_t previous_line_end_size_ = 0;  ///< of the line before the logical line
  SeparatorAbove separator_above_;
  HeaderAbove header_above_;
};

void SourceFormatter::Layout::begin_output(std::string& out, std::size_t expected) {
  out_ = &out;
  written_ = out.size();
  out.resize(written_ + expected + block_size);
}

void SourceFormatter::Layout::end_output() {
  out_->resize(written_);
  out_ = nullptr;
}

void SourceFormatter::Layout::grow(std::size_t count) {
  out_->resize(std::max(out_->size() + out_->size() / 2, written_ + count + 2 * block_size));
}

void SourceFormatter::Layout::feed(std::string_view piece, std::string& out) {
  if (binary_ || piece.empty()) return;
  if (std::memchr(piece.data(), '\0', piece.size()) != nullptr) {
    binary_ = true;
    return;
  }
  const char* p = piece.data();
  const char* const end = p + piece.size();
  // Room for the indentation an untidy program gains: lines are guessed, not counted.
  begin_output(out, piece.size() + piece.size() / 4 + 64);
  if (at_start_ || !partial_.empty()) {
    // The line begun in an earlier piece (or line 1, which byte order marks may begin) is
    // completed where it can be read whole.
    const char* line_feed = find_line_feed(p, end);
    if (line_feed == nullptr) {
      partial_.append(p, end);
      end_output();
      return;
    }
    partial_.append(p, line_feed + 1);
    p = line_feed + 1;
    const char* line = partial_.data();
    const char* const line_end = line + partial_.size();
    if (at_start_) line = take_byte_order_marks(line, line_end);
    take_line(line, line_end, partial_.data(), line_end);
    hold_logical_lines();
    partial_.clear();
  }
  p = take_lines(p, end, piece.data());
  partial_.assign(p, end);
  hold_logical_lines();
  end_output();
}

void SourceFormatter::Layout::finish(std::string& out) {
  if (binary_) return;
  begin_output(out, partial_.size() + partial_.size() / 4 + 64);
  const char* line = partial_.data();
  const char* const line_end = line + partial_.size();
  if (at_start_) line = take_byte_order_marks(line, line_end);
  if (line < line_end) take_line(line, line_end, partial_.data(), line_end);
  if (lines_ != 0) finish_logical_line();  // the text ends in a continued line
  write_separator_above();
  if (header_above_.present) {
    write_separator(header_above_.width, line_end_of_size(header_above_.line_end_size), 0);
  }
  end_output();
  partial_.clear();
  blocks_.report_unclosed();
  std::stable_sort(warnings_.begin(), warnings_.end(),
                   [](const FormatWarning& a, const FormatWarning& b) { return a.line < b.line; });
}

const char* SourceFormatter::Layout::take_byte_order_marks(const char* p, const char* end) {
  at_start_ = false;
  // Byte order marks at the start stay there, and blanks around them are the first line's
  // leading blanks: once they are gone a mark stands first, as a second run must find it.
  for (const char* mark = p;; p = mark) {
    while (mark < end && is_blank(*mark)) ++mark;
    const std::string_view rest(mark, static_cast<std::size_t>(end - mark));
    if (!rest.starts_with(byte_order_mark)) return p;
    append(byte_order_mark);
    mark += byte_order_mark.size();
  }
}

const char* SourceFormatter::Layout::take_lines(const char* p, const char* const end,
                                                const char* readable_begin) {
  while (p < end) {
    if (end - p >= static_cast<std::ptrdiff_t>(block_size)) {
      const ByteBlock block = ByteBlock::load(p);
      const std::uint64_t line_feeds = block.equal_to_any('\n');
      if (line_feeds != 0) {
        const auto line_feed = static_cast<std::size_t>(std::countr_zero(line_feeds));
        take_short_line(p, line_feed, block, end);
        p += line_feed + 1;
        continue;
      }
    }
    const char* const line_feed = find_line_feed(p, end);
    if (line_feed == nullptr) return p;
    take_line(p, line_feed + 1, readable_begin, end);
    p = line_feed + 1;
  }
  return p;
}

VELT_INLINE void SourceFormatter::Layout::take_short_line(const char* begin,
                                                          std::size_t line_feed,
                                                          const ByteBlock& block,
                                                          const char* readable_end) {
  SourceLine line;
  line.begin = begin;
  line.readable_end = readable_end;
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
  take_scanned_line(line, core_begin, core_end, cr_lf == 0);
}

void SourceFormatter::Layout::take_line(const char* begin, const char* end,
                                        const char* readable_begin, const char* readable_end) {
  SourceLine line;
  line.begin = begin;
  line.readable_end = readable_end;
  line.end = end;
  const bool line_feed = end > begin && end[-1] == '\n';
  const bool cr_lf = line_feed && end - begin >= 2 && end[-2] == '\r';
  line.content_end = end - (line_feed ? 1 : 0) - (cr_lf ? 1 : 0);
  const char* core_begin = skip_blanks(begin, line.content_end, readable_end);
  const char* core_end = trim_blanks(core_begin, line.content_end, readable_begin);
  take_scanned_line(line, core_begin, core_end, line_feed && !cr_lf);
}

VELT_INLINE void SourceFormatter::Layout::take_scanned_line(SourceLine& line,
                                                            const char* core_begin,
                                                            const char* core_end,
                                                            bool after_lone_line_feed) {
  if (lines_ == 0) {
    scanner_.begin_logical_line();
    format_off_at_start_ = format_off_;
  }
  line.number = ++number_;
  line.held = false;
  line.core_begin = core_begin;
  const LineScan& scan = scanner_.scan_line(
      std::string_view(core_begin, static_cast<std::size_t>(core_end - core_begin)), line.number,
      line.readable_end);
  line.continues = scan.continues;
  // The marker lines themselves are formatted.
  line.raw = format_off_ && scan.format_switch != FormatSwitch::on;
  if (scan.format_switch != FormatSwitch::none) {
    format_off_ = scan.format_switch == FormatSwitch::off;
  }
  // Blanks at the end stay inside a string that is not closed (QBasic prints them), and after
  // a CR before a lone LF, which their removal would turn into a CR LF.
  const bool after_cr = core_end > core_begin && core_end[-1] == '\r' && after_lone_line_feed;
  line.kept_end = scan.open_string || after_cr ? line.content_end : core_end;
  if (!line.continues && lines_ == 0 && !separators_) {
    // A logical line of one line, and no separators to draw: the general way comes to this.
    scanner_.end_logical_line();
    write_line(line, scanner_.labelled() ? 0 : scanner_.line_level());
    return;
  }
  if (lines_ == logical_.size()) logical_.emplace_back();
  logical_[lines_++] = line;
  if (!line.continues) finish_logical_line();
}

void SourceFormatter::Layout::hold_logical_lines() {
  for (std::size_t i = 0; i < lines_; ++i) {
    SourceLine& line = logical_[i];
    if (line.held) continue;
    const std::string& copy = held_.emplace_back(line.begin, line.end);
    const auto moved = [&](const char* at) { return copy.data() + (at - line.begin); };
    line.core_begin = moved(line.core_begin);
    line.kept_end = moved(line.kept_end);
    line.content_end = moved(line.content_end);
    line.end = moved(line.end);
    line.begin = copy.data();
    line.readable_end = line.end;
    line.held = true;
  }
}

void SourceFormatter::Layout::finish_logical_line() {
  scanner_.end_logical_line();
  const SourceLine& last = logical_[lines_ - 1];
  if (header_above_.present && write_separator_below_header()) {
    previous_line_end_size_ = last.line_end_size();
    lines_ = 0;
    held_.clear();
    return;
  }
  const std::size_t level = scanner_.line_level();
  const SourceLine& first = logical_.front();
  const std::size_t first_level = scanner_.labelled() ? 0 : level;
  const bool framed = separators_ && scanner_.header() && !first.raw;
  const std::size_t width = indent_width(first_level) + first.written().size();
  // Separators stand only where formatting is on at both sides of them: a second run must
  // see them where this one put them.
  if (framed && !format_off_at_start_) write_separator_above_header(width, first);
  write_separator_above();
  if (is_separator(first)) {
    separator_above_ = SeparatorAbove{true, first.number, first_level, first.written().size(),
                                      first.line_end_size()};
  } else {
    write_line(first, first_level);
  }
  for (std::size_t i = 1; i < lines_; ++i) write_line(logical_[i], level + 1);
  const std::size_t last_line_end_size = last.line_end_size();
  // A header on the text's last line, without a line end, gets no separator under it: the file
  // would need a line end it does not have. Nor does one whose last line still continues when
  // the text ends: a second run would read the separator as part of it.
  if (framed && !format_off_ && last_line_end_size != 0 && !last.continues) {
    header_above_ = HeaderAbove{true, width, last_line_end_size};
  }
  previous_line_end_size_ = last_line_end_size;
  lines_ = 0;
  if (!held_.empty()) held_.clear();
}

bool SourceFormatter::Layout::write_separator_below_header() {
  header_above_.present = false;
  const SourceLine& first = logical_.front();
  if (is_separator(first)) {
    // Re-drawn, and not taken again as the separator above a header that follows.
    write_separator(header_above_.width, line_end_of_size(first.line_end_size()), first.number);
    return true;
  }
  write_separator(header_above_.width, line_end_of_size(header_above_.line_end_size), 0);
  return false;
}

void SourceFormatter::Layout::write_separator_above_header(std::size_t width,
                                                           const SourceLine& header) {
  if (separator_above_.present) {
    separator_above_.present = false;
    write_separator(width, line_end_of_size(separator_above_.line_end_size),
                    separator_above_.number);
    return;
  }
  // The separator takes the header's line end; a header at the end of the text has none, and
  // then the line before it gives one (LF when there is no line before it either).
  std::size_t line_end_size = header.line_end_size();
  if (line_end_size == 0) line_end_size = previous_line_end_size_ == 0 ? 1 : previous_line_end_size_;
  write_separator(width, line_end_of_size(line_end_size), 0);
}

void SourceFormatter::Layout::write_separator_above() {
  if (!separator_above_.present) return;
  separator_above_.present = false;
  const std::size_t indentation = separator_above_.level != 0 && indent_width(1) != 0
                                      ? indent_width(separator_above_.level)
                                      : 0;
  const std::size_t line_end_size = separator_above_.line_end_size;
  char* to = room(indentation + separator_above_.width + line_end_size);
  std::memset(to, tabs_ ? '\t' : ' ', indentation);
  to[indentation] = '\'';
  std::memset(to + indentation + 1, '-', separator_above_.width - 1);
  std::memcpy(to + indentation + separator_above_.width, line_end_of_size(line_end_size).data(),
              line_end_size);
  written_ += indentation + separator_above_.width + line_end_size;
  note_origin(separator_above_.number);
}

VELT_INLINE void SourceFormatter::Layout::write_line(const SourceLine& line, std::size_t level) {
  if (line.raw) {
    append({line.begin, static_cast<std::size_t>(line.end - line.begin)});
  } else if (line.empty()) {
    // Blanks alone on the last line, with no line end, leave no line at all.
    if (line.content_end == line.end) return;
    append(line_end_of_size(line.line_end_size()));
  } else {
    const std::size_t indentation =
        level != 0 && indent_width(1) != 0 ? indent_width(level) : 0;
    const auto kept = static_cast<std::size_t>(line.kept_end - line.core_begin);
    const std::size_t line_end_size = line.line_end_size();
    char* to = room(indentation + kept + line_end_size);
    const char fill = tabs_ ? '\t' : ' ';
    std::memset(to, fill, indentation);
    to += indentation;
    copy_line_bytes(to, line.core_begin, kept, line.readable_end);
    // Two bytes stored whatever the size, as there is room for them: whether blanks were cut
    // before the line end is too hard to guess for a branch.
    std::memcpy(to + kept, line_end_bytes + 2 - line_end_size, 2);
    written_ += indentation + kept + line_end_size;
  }
  note_origin(line.number);
}

void SourceFormatter::Layout::write_separator(std::size_t width, std::string_view line_end,
                                              std::size_t origin) {
  const std::size_t dashes = std::max<std::size_t>(width, 2) - 1;
  char* to = room(1 + dashes + line_end.size());
  to[0] = '\'';
  std::memset(to + 1, '-', dashes);
  std::memcpy(to + 1 + dashes, line_end.data(), line_end.size());
  written_ += 1 + dashes + line_end.size();
  note_origin(origin);
}

SourceFormatter::SourceFormatter(const FormatOptions& options, bool keep_origin)
    : layout_(std::make_unique<Layout>(options, keep_origin)) {}

SourceFormatter::~SourceFormatter() = default;

void SourceFormatter::feed(std::string_view piece, std::string& out) { layout_->feed(piece, out); }

void SourceFormatter::finish(std::string& out) { layout_->finish(out); }

bool SourceFormatter::binary() const { return layout_->binary(); }

const std::vector<FormatWarning>& SourceFormatter::warnings() const {
  return layout_->warnings();
}

std::vector<FormatWarning> SourceFormatter::take_warnings() {
  return std::move(layout_->warnings());
}

const std::vector<std::size_t>& SourceFormatter::origin() const { return layout_->origin(); }

std::vector<std::size_t> SourceFormatter::take_origin() { return std::move(layout_->origin()); }

FormatResult format_source(std::string_view text, const FormatOptions& options) {
  FormatResult result;
  if (text.find('\0') != std::string_view::npos) {
    result.text.assign(text);
    result.binary = true;
    return result;
  }
  SourceFormatter formatter(options, true);
  formatter.feed(text, result.text);
  formatter.finish(result.text);
  result.warnings = formatter.take_warnings();
  result.origin = formatter.take_origin();
  return result;
}

}  // namespace velt
