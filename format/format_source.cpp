#include "format/format_source.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "common/word_bytes.h"

#include "format/block_stack.h"
#include "format/statement_scanner.h"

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

/// One physical line of the input, as pointers into it.
struct SourceLine {
  const char* begin;        ///< its first byte
  const char* core_begin;   ///< its first byte that is not a blank or tab
  const char* kept_end;     ///< the end of the bytes written after the indentation
  const char* content_end;  ///< where its line end begins
  const char* end;          ///< past its line end
  std::size_t number;       ///< 1-based
  bool raw;                 ///< between $FORMAT:OFF and $FORMAT:ON: written byte for byte
  bool continues;           ///< the next line belongs to the same statement

  bool empty() const { return core_begin == kept_end; }
  std::string_view line_end() const {
    return {content_end, static_cast<std::size_t>(end - content_end)};
  }
  std::string_view written() const {
    return {core_begin, static_cast<std::size_t>(kept_end - core_begin)};
  }
};

/// An apostrophe and one or more dashes, nothing else.
bool is_separator_text(std::string_view text) {
  return text.size() >= 2 && text.front() == '\'' &&
         text.find_first_not_of('-', 1) == std::string_view::npos;
}

/// Lays out a whole text, line by line, in one pass.
class Layout {
 public:
  Layout(const FormatOptions& options, FormatResult& result)
      : separators_(options.separators),
        tabs_(options.tabs),
        indent_(static_cast<std::size_t>(std::clamp(options.indent, 0, 16))),
        result_(result),
        out_(result.text),
        blocks_(options.flat_procedures, result.warnings),
        scanner_(blocks_) {}

  void run(std::string_view text);

 private:
  /// A separator line just written, which a header on the next line re-draws to its width.
  struct SeparatorAbove {
    bool present = false;
    std::size_t offset = 0;  ///< where it begins in the output
    std::string_view line_end;
    std::size_t number = 0;  ///< its input line
  };
  /// A header just written, which the next line gets a separator after.
  struct HeaderAbove {
    bool present = false;
    std::size_t width = 0;  ///< of its first line, indented
    std::string_view line_end;
  };

  /// Reads the line at `begin` into `line`, and scans it.
  void read_line(SourceLine& line, const char* begin, const char* text_end, std::size_t number);
  void finish_logical_line();
  /// Writes the separator under the header above: the logical line, when it is a separator
  /// already (returns true: the line is written), or a new one in front of it.
  bool write_separator_below_header();
  void write_separator_above_header(std::size_t width, const SourceLine& header);
  void write_line(const SourceLine& line, std::size_t level);
  /// Writes a separator line for input line `origin` (0 for one inserted).
  void write_separator(std::size_t width, std::string_view line_end, std::size_t origin);
  std::size_t indent_width(std::size_t level) const { return tabs_ ? level : level * indent_; }
  /// A separator drawn by this program or left by an earlier run: only these are re-drawn.
  bool is_separator(const SourceLine& line) const {
    return separators_ && logical_.size() == 1 && !line.raw && is_separator_text(line.written());
  }

  bool separators_;
  bool tabs_;
  std::size_t indent_;
  FormatResult& result_;
  std::string& out_;
  BlockStack blocks_;
  StatementScanner scanner_;
  std::vector<SourceLine> logical_;    ///< the physical lines of the logical line being read
  bool format_off_ = false;            ///< after a $FORMAT:OFF line, before a $FORMAT:ON one
  bool format_off_at_start_ = false;   ///< as it was at the start of the logical line
  std::string_view previous_line_end_;  ///< of the line before the logical line
  const char* text_begin_ = nullptr;
  SeparatorAbove separator_above_;
  HeaderAbove header_above_;
};

void Layout::run(std::string_view text) {
  // Room for the indentation an untidy program gains; lines are guessed, not counted, to keep
  // to one pass over the text.
  out_.reserve(text.size() + text.size() / 4 + 64);
  result_.origin.reserve(text.size() / 32 + 16);
  const char* p = text.data();
  const char* const end = p + text.size();
  text_begin_ = p;
  // Byte order marks at the start stay there, and blanks around them are the first line's
  // leading blanks: once they are gone a mark stands first, as a second run must find it.
  for (const char* mark = p;; p = mark) {
    while (mark < end && is_blank(*mark)) ++mark;
    const std::string_view rest(mark, static_cast<std::size_t>(end - mark));
    if (!rest.starts_with(byte_order_mark)) break;
    out_.append(byte_order_mark);
    mark += byte_order_mark.size();
  }
  std::size_t number = 0;
  while (p < end) {
    if (logical_.empty()) {
      scanner_.begin_logical_line();
      format_off_at_start_ = format_off_;
    }
    SourceLine& line = logical_.emplace_back();
    read_line(line, p, end, ++number);
    p = line.end;
    if (!line.continues) finish_logical_line();
  }
  if (!logical_.empty()) finish_logical_line();  // the text ends in a continued line
  if (header_above_.present) write_separator(header_above_.width, header_above_.line_end, 0);
  blocks_.report_unclosed();
  std::stable_sort(result_.warnings.begin(), result_.warnings.end(),
                   [](const FormatWarning& a, const FormatWarning& b) { return a.line < b.line; });
}

void Layout::read_line(SourceLine& line, const char* begin, const char* text_end,
                       std::size_t number) {
  line.begin = begin;
  line.number = number;
  const auto* line_feed = static_cast<const char*>(
      std::memchr(begin, '\n', static_cast<std::size_t>(text_end - begin)));
  if (line_feed == nullptr) {
    line.content_end = line.end = text_end;
  } else {
    line.end = line_feed + 1;
    line.content_end = line_feed > begin && line_feed[-1] == '\r' ? line_feed - 1 : line_feed;
  }
  const char* core_begin = skip_blanks(begin, line.content_end, text_end);
  const char* core_end = trim_blanks(core_begin, line.content_end, text_begin_);
  line.core_begin = core_begin;

  const LineScan scan = scanner_.scan_line(
      std::string_view(core_begin, static_cast<std::size_t>(core_end - core_begin)), number,
      text_end);
  line.continues = scan.continues;
  // The marker lines themselves are formatted.
  line.raw = format_off_ && scan.format_switch != FormatSwitch::on;
  if (scan.format_switch != FormatSwitch::none) {
    format_off_ = scan.format_switch == FormatSwitch::off;
  }
  // Blanks at the end stay inside a string that is not closed (QBasic prints them), and after
  // a CR before a lone LF, which their removal would turn into a CR LF.
  const bool after_cr =
      core_end > core_begin && core_end[-1] == '\r' && line.content_end == line_feed;
  line.kept_end = scan.open_string || after_cr ? line.content_end : core_end;
}

void Layout::finish_logical_line() {
  scanner_.end_logical_line();
  if (header_above_.present && write_separator_below_header()) {
    previous_line_end_ = logical_.back().line_end();
    logical_.clear();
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
  separator_above_.present = false;
  if (is_separator(first)) {
    separator_above_ = SeparatorAbove{true, out_.size(), first.line_end(), first.number};
  }
  write_line(first, first_level);
  for (std::size_t i = 1; i < logical_.size(); ++i) write_line(logical_[i], level + 1);
  const std::string_view last_line_end = logical_.back().line_end();
  // A header on the text's last line, without a line end, gets no separator under it: the file
  // would need a line end it does not have. Nor does one whose last line still continues when
  // the text ends: a second run would read the separator as part of it.
  if (framed && !format_off_ && !last_line_end.empty() && !logical_.back().continues) {
    header_above_ = HeaderAbove{true, width, last_line_end};
  }
  previous_line_end_ = last_line_end;
  logical_.clear();
}

bool Layout::write_separator_below_header() {
  header_above_.present = false;
  const SourceLine& first = logical_.front();
  if (is_separator(first)) {
    // Re-drawn, and not taken again as the separator above a header that follows.
    write_separator(header_above_.width, first.line_end(), first.number);
    separator_above_.present = false;
    return true;
  }
  write_separator(header_above_.width, header_above_.line_end, 0);
  return false;
}

void Layout::write_separator_above_header(std::size_t width, const SourceLine& header) {
  if (separator_above_.present) {
    // It was the last line written.
    out_.resize(separator_above_.offset);
    result_.origin.pop_back();
    write_separator(width, separator_above_.line_end, separator_above_.number);
    return;
  }
  // The separator takes the header's line end; a header at the end of the text has none, and
  // then the line before it gives one (LF when there is no line before it either).
  std::string_view line_end = header.line_end();
  if (line_end.empty()) line_end = previous_line_end_.empty() ? "\n" : previous_line_end_;
  write_separator(width, line_end, 0);
}

void Layout::write_line(const SourceLine& line, std::size_t level) {
  if (line.raw) {
    out_.append(line.begin, line.end);
  } else if (line.empty()) {
    // Blanks alone on the last line, with no line end, leave no line at all.
    if (line.content_end == line.end) return;
    out_.append(line.content_end, line.end);
  } else {
    if (level != 0 && indent_width(1) != 0) out_.append(indent_width(level), tabs_ ? '\t' : ' ');
    if (line.kept_end == line.content_end) {
      out_.append(line.core_begin, line.end);
    } else {
      out_.append(line.core_begin, line.kept_end);
      out_.append(line.content_end, line.end);
    }
  }
  result_.origin.push_back(line.number);
}

void Layout::write_separator(std::size_t width, std::string_view line_end, std::size_t origin) {
  out_ += '\'';
  out_.append(std::max<std::size_t>(width, 2) - 1, '-');
  out_.append(line_end);
  result_.origin.push_back(origin);
}

}  // namespace

FormatResult format_source(std::string_view text, const FormatOptions& options) {
  FormatResult result;
  if (text.find('\0') != std::string_view::npos) {
    result.text.assign(text);
    result.binary = true;
    return result;
  }
  Layout(options, result).run(text);
  return result;
}

}  // namespace velt
