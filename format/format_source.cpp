#include "format/format_source.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "common/byte_scan.h"
#include "format/always_inline.h"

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

/// A line's line end, from its length: the bytes are known, so it outlives the text.
std::string_view line_end_of_size(std::size_t size) { return {line_end_bytes + 2 - size, size}; }

/// A block of blanks and one of tabs, to indent from.
constexpr auto filled_block(char byte) {
  std::array<char, block_size> block{};
  block.fill(byte);
  return block;
}
constexpr std::array<char, block_size> blank_block = filled_block(' ');
constexpr std::array<char, block_size> tab_block = filled_block('\t');

/// Writes `count` copies of the blank or tab in `block`, to a place with a block of room behind
/// them: most indentations are one block's store, not a call.
void indent_by_blocks(char* to, const std::array<char, block_size>& block, std::size_t count) {
  if (count <= block_size) {
    copy_by_blocks(to, block.data(), count);
  } else {
    std::memset(to, block[0], count);
  }
}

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

/// The column after the blanks and tabs [begin, end), from 0, a tab reaching the next multiple
/// of 8 as on a DOS screen.
std::size_t column_after(const char* begin, const char* end) {
  std::size_t column = 0;
  for (; begin < end; ++begin) column = *begin == '\t' ? (column / 8 + 1) * 8 : column + 1;
  return column;
}

/// One physical line of the input, as read: pointers into the text it is in.
struct SourceLine {
  const char* begin;         ///< its first byte
  const char* core_begin;    ///< its first byte that is not a blank or tab
  const char* kept_end;      ///< the end of the bytes written after the indentation
  const char* content_end;   ///< where its line end begins
  const char* end;           ///< past its line end
  std::size_t number;        ///< 1-based; counted from its part while it is read
  std::uint32_t events_end;  ///< on the last line of a logical line: where its events end
  FormatSwitch format_switch;
  bool continues;  ///< the next line belongs to the same statement
  bool last;       ///< the last line of its logical line
  bool labelled;   ///< on the last line of a logical line: it begins with a number or label
  bool comment;    ///< it begins its logical line with a comment, which it holds alone
  bool raw;        ///< set when laid out: between $FORMAT:OFF and $FORMAT:ON, kept byte for byte

  bool empty() const { return core_begin == kept_end; }
  /// The column its core was written at, a tab reaching the next multiple of 8.
  std::size_t column() const { return column_after(begin, core_begin); }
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

/// Whether the line that ends with the line feed at `line_feed` cannot go on in the next line:
/// its last byte that is not a blank, a tab or the CR of its CR LF is no "_". `line_begin` is
/// where it begins, or where the text that can be read does.
bool ends_statement(const char* line_begin, const char* line_feed) {
  const char* end = line_feed;
  if (end > line_begin && end[-1] == '\r') --end;
  while (end > line_begin && is_blank(end[-1])) --end;
  return end == line_begin || end[-1] != '_';
}

/// Past the first line feed at or after `from` whose line ends its statement, in [begin, end);
/// `end` when there is none.
const char* statement_boundary_after(const char* begin, const char* from, const char* end) {
  while (from < end) {
    const char* line_feed = find_line_feed(from, end);
    if (line_feed == nullptr) return end;
    if (ends_statement(begin, line_feed)) return line_feed + 1;
    from = line_feed + 1;
  }
  return end;
}

/// Past the last line feed in [begin, end) whose line ends its statement; `begin` when there
/// is none.
const char* last_statement_boundary(const char* begin, const char* end) {
  while (end > begin) {
    const char* line_feed = find_last_line_feed(begin, end);
    if (line_feed == nullptr) return begin;
    if (ends_statement(begin, line_feed)) return line_feed + 1;
    end = line_feed;
  }
  return begin;
}

/// Reads the lines of a part of the text into SourceLines, and their statements into events:
/// what each line is, apart from the blocks, so that parts can be read at once on several
/// threads and laid out in order after.
class LineReader {
 public:
  LineReader() : scanner_(events_) {}
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  /// Reads the lines of [p, end), which begins a statement; the text can be read from
  /// `readable_begin` to `readable_end`. With `text_ends`, the last line may have no line feed
  /// and may leave its statement open; else every line has one, and the last ends a statement.
  void read(const char* p, const char* end, const char* readable_begin, const char* readable_end,
            bool text_ends);
  /// As read(), but first looks for a NUL byte, and reads nothing when it finds one.
  void read_unless_binary(const char* p, const char* end, const char* readable_begin,
                          const char* readable_end) {
    binary_ = std::memchr(p, '\0', static_cast<std::size_t>(end - p)) != nullptr;
    if (binary_) {
      lines_.clear();
      events_.clear();
      return;
    }
    read(p, end, readable_begin, readable_end, false);
  }
  /// After read_unless_binary: whether it found a NUL byte.
  bool binary() const { return binary_; }

  std::vector<SourceLine>& lines() { return lines_; }
  const std::vector<BlockEvent>& events() const { return events_; }
  const char* readable_end() const { return readable_end_; }

 private:
  /// Takes the line at `begin` whose line feed is its byte `line_feed`, in `block`, the 64 bytes
  /// that begin there.
  void take_short_line(const char* begin, std::size_t line_feed, const ByteBlock& block);
  /// Takes the line [begin, end), whose line feed is `end[-1]` or which ends the text.
  void take_line(const char* begin, const char* end);
  /// Scans `line`, whose core is [core_begin, core_end), and keeps it.
  void take_scanned_line(SourceLine& line, const char* core_begin, const char* core_end,
                         bool after_lone_line_feed);
  void end_logical_line();

  std::vector<BlockEvent> events_;
  StatementScanner scanner_;
  std::vector<SourceLine> lines_;
  const char* readable_begin_ = nullptr;
  const char* readable_end_ = nullptr;
  bool in_logical_line_ = false;
  bool binary_ = false;
};

void LineReader::read(const char* p, const char* const end, const char* readable_begin,
                      const char* readable_end, bool text_ends) {
  lines_.clear();
  events_.clear();
  readable_begin_ = readable_begin;
  readable_end_ = readable_end;
  in_logical_line_ = false;
  while (p < end) {
    if (readable_end - p >= static_cast<std::ptrdiff_t>(block_size)) {
      const ByteBlock block = ByteBlock::load(p);
      const std::uint64_t line_feeds = block.equal_to_any('\n');
      // A part ends with a line feed, unless it ends the text: the first from p is in it.
      if (line_feeds != 0) {
        const auto line_feed = static_cast<std::size_t>(std::countr_zero(line_feeds));
        take_short_line(p, line_feed, block);
        p += line_feed + 1;
        continue;
      }
    }
    const char* const line_feed = find_line_feed(p, end);
    const char* const line_end = line_feed == nullptr ? end : line_feed + 1;
    take_line(p, line_end);
    p = line_end;
  }
  if (text_ends && in_logical_line_) end_logical_line();  // the text ends in a continued line
}

VELT_INLINE void LineReader::take_short_line(const char* begin, std::size_t line_feed,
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
  take_scanned_line(line, core_begin, core_end, cr_lf == 0);
}

void LineReader::take_line(const char* begin, const char* end) {
  SourceLine line;
  line.begin = begin;
  line.end = end;
  const bool line_feed = end > begin && end[-1] == '\n';
  const bool cr_lf = line_feed && end - begin >= 2 && end[-2] == '\r';
  line.content_end = end - (line_feed ? 1 : 0) - (cr_lf ? 1 : 0);
  const char* core_begin = skip_blanks(begin, line.content_end, readable_end_);
  const char* core_end = trim_blanks(core_begin, line.content_end, readable_begin_);
  take_scanned_line(line, core_begin, core_end, line_feed && !cr_lf);
}

VELT_INLINE void LineReader::take_scanned_line(SourceLine& line, const char* core_begin,
                                               const char* core_end, bool after_lone_line_feed) {
  if (!in_logical_line_) {
    scanner_.begin_logical_line();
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
  lines_.push_back(line);
  if (!line.continues) end_logical_line();
}

void LineReader::end_logical_line() {
  scanner_.end_logical_line();
  SourceLine& last = lines_.back();
  last.last = true;
  last.labelled = scanner_.labelled();
  last.events_end = static_cast<std::uint32_t>(events_.size());
  in_logical_line_ = false;
}

}  // namespace

/// Lays out a text as it arrives: its lines are read a part at a time (the parts of a piece on
/// several threads, when there are threads to run them), then laid out in order.
class SourceFormatter::Layout {
 public:
  Layout(const FormatOptions& options, bool keep_origin, TaskRunner runner)
      : separators_(options.separators),
        tabs_(options.tabs),
        labels_(options.labels),
        continuation_(options.continuation),
        keep_origin_(keep_origin),
        indent_(static_cast<std::size_t>(std::clamp(options.indent, 0, 16))),
        runner_(std::move(runner)),
        blocks_(options.flat_procedures, warnings_) {}

  void feed(std::string_view piece, std::string& out);
  void finish(std::string& out);
  bool binary() const { return binary_; }
  std::vector<FormatWarning>& warnings() { return warnings_; }
  std::vector<std::size_t>& origin() { return origin_; }

 private:
  /// A comment or blank line read, not yet written: the next code line shows where it stands.
  /// Its bytes are in `held_bytes_`, from `begin`: a raw line's all, another's core and line end.
  struct HeldLine {
    std::size_t begin;
    std::size_t core;     ///< bytes before its core
    std::size_t kept;     ///< bytes of its core that are written
    std::size_t content;  ///< bytes before its line end
    std::size_t end;      ///< bytes with its line end
    std::size_t number;   ///< its input line
    std::size_t column;   ///< its core was written at
    bool raw;
    bool separator;  ///< a separator line, re-drawn if a header follows
  };
  /// The code line that held comment lines lead into: those written at or left of its column
  /// stand at its level.
  struct Lead {
    bool applies = false;
    std::size_t column = 0;
    std::size_t level = 0;
  };
  /// The leading blanks and tabs a line is written with: `count` bytes copied from `bytes`, or
  /// `count` indentation bytes where `bytes` is null; they reach `column`.
  struct Indentation {
    const char* bytes = nullptr;
    std::size_t count = 0;
    std::size_t column = 0;
  };
  /// A header just written, which the next line gets a separator after.
  struct HeaderAbove {
    bool present = false;
    std::size_t width = 0;  ///< of its first line, indented
    std::size_t line_end_size = 0;
  };
  /// How the blocks take a logical line.
  struct Placement {
    std::size_t level;  ///< of its first line: the level its first statement leaves
    bool header;        ///< its first statement is a SUB or FUNCTION header
    bool closes;        ///< its first statement is a middle or closing keyword: ELSE, NEXT, ...
  };

  /// Lays out [p, end), which begins and (unless `text_ends`) ends a statement, in the text that
  /// can be read from `readable_begin` to `readable_end`, a part after the other.
  void take_text(const char* p, const char* end, const char* readable_begin,
                 const char* readable_end, bool text_ends);
  /// With a runner: reads the parts of [p, end) at once, which ends a statement in the piece
  /// [readable_begin, readable_end), while the parts of the piece before are laid out; theirs
  /// wait for the next piece. False when a part holds a NUL byte.
  bool read_parts(const char* p, const char* end, const char* readable_begin,
                  const char* readable_end);
  /// Lays out the parts of the piece before, if they wait.
  void lay_out_piece_before();
  /// The text begins with byte order marks, blanks around them: writes the marks, and returns
  /// where line 1 begins.
  const char* take_byte_order_marks(const char* p, const char* end);
  /// Lays out the lines `reader` read, in order.
  void lay_out(LineReader& reader);
  /// Applies the events of a logical line, [events, events_end).
  Placement place(const BlockEvent* events, const BlockEvent* events_end, std::size_t line_base);
  /// Writes the `count` lines of a logical line: its first at `placement.level` (a label where
  /// the labels option puts it), framed by separators if `framed`, the others as the
  /// continuation option puts them.
  void finish_logical_line(const SourceLine* lines, std::size_t count, const Placement& placement,
                           bool framed, bool format_off_at_start, bool labelled,
                           const char* readable_end);
  /// The level the first line of a logical line at `level` is written at.
  std::size_t first_line_level(const SourceLine& first, std::size_t level, bool labelled) const;
  /// Writes the lines after the first of a logical line, whose first went to `first_level`.
  void write_continued_lines(const SourceLine* lines, std::size_t count, std::size_t level,
                             std::size_t first_level, const char* readable_end);
  /// A comment line alone, or a blank line: held until the next code line shows its level.
  void take_comment_or_blank(const SourceLine& line, const char* readable_end);
  void hold(const SourceLine& line);
  /// Writes the lines held, at the level of the body they are in, or as `lead` says.
  void write_held(const Lead& lead);
  /// How the lines held lead into the code line whose first line is `first`.
  Lead lead_into(const Placement& placement, const SourceLine& first, bool labelled) const;
  SourceLine held_line(const HeldLine& held) const;
  /// Writes the separator under the header above: the logical line, when it is a separator
  /// already (returns true: the line is written), or a new one in front of it.
  bool write_separator_below_header(const SourceLine& first, std::size_t count);
  void write_separator_above_header(std::size_t width, const SourceLine& header);
  void write_line(const SourceLine& line, std::size_t level, const char* readable_end);
  /// Writes `line` after `lead` and `blanks` blanks.
  void write_line_after(const SourceLine& line, const Indentation& lead, std::size_t blanks,
                        const char* readable_end);
  /// Writes a separator line for input line `origin` (0 for one inserted).
  void write_separator(std::size_t width, std::string_view line_end, std::size_t origin);
  std::size_t indent_width(std::size_t level) const { return tabs_ ? level : level * indent_; }
  /// How many indentation bytes a line at `level` is written with.
  std::size_t indentation_count(std::size_t level) const {
    return level != 0 && indent_width(1) != 0 ? indent_width(level) : 0;
  }
  /// A separator drawn by this program or left by an earlier run: only these are re-drawn.
  bool is_separator(const SourceLine& line, std::size_t count) const {
    return separators_ && count == 1 && !line.raw && is_separator_text(line.written());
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
  LabelPlacement labels_;
  ContinuationPlacement continuation_;
  bool keep_origin_;
  std::size_t indent_;
  TaskRunner runner_;
  std::vector<FormatWarning> warnings_;
  std::vector<std::size_t> origin_;
  BlockStack blocks_;
  LineReader reader_;  ///< for the parts read and laid out one after the other
  /// With a runner, the parts of a piece are read at once, and laid out while the next piece's
  /// are read: the readers of this piece's parts, and of the piece's before, take turns.
  std::vector<std::unique_ptr<LineReader>> part_readers_[2];
  std::size_t parts_[2] = {0, 0};
  unsigned this_piece_ = 0;
  bool piece_before_waits_ = false;  ///< the parts of the piece before are read, not laid out
  std::string* out_ = nullptr;
  std::size_t written_ = 0;
  bool binary_ = false;
  bool at_start_ = true;                    ///< no line taken yet: byte order marks may come
  std::size_t number_ = 0;                  ///< of the last line laid out
  std::string partial_;                     ///< what was fed after the last statement ended
  bool format_off_ = false;                 ///< after a $FORMAT:OFF line, before a $FORMAT:ON one
  std::size_t previous_line_end_size_ = 0;  ///< of the line before the logical line
  HeaderAbove header_above_;
  std::vector<HeldLine> held_;
  std::string held_bytes_;
  std::size_t held_level_ = 0;  ///< of the body the lines held are in
  bool held_overflow_ = false;  ///< more lines came since the last code line than are held
};

/// The most comment and blank lines, and bytes of them, held for the code line after them:
/// past these they are written at the level of their body.
constexpr std::size_t most_held_lines = 4096;
constexpr std::size_t most_held_bytes = std::size_t{1} << 20;

/// The text read as one part: large enough that a thread's share is worth its start, small
/// enough that its lines stay in the processor's cache until they are laid out.
constexpr std::size_t part_size = 64 * 1024;
/// The most parts read at once.
constexpr std::size_t most_parts = 256;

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
  const char* const p = piece.data();
  const char* const end = p + piece.size();
  if (!runner_ && std::memchr(p, '\0', piece.size()) != nullptr) {
    binary_ = true;
    return;
  }
  // Room for the indentation an untidy program gains: lines are guessed, not counted.
  begin_output(out, piece.size() + piece.size() / 4 + 64);
  // What was left of the pieces before (or line 1, which byte order marks may begin) is
  // completed to where a statement ends, and laid out as a text of its own.
  const char* rest = p;
  bool head = false;
  if (at_start_ || !partial_.empty()) {
    while (!head) {
      const char* line_feed = find_line_feed(rest, end);
      if (line_feed == nullptr) {
        partial_.append(rest, end);
        rest = end;
        break;
      }
      partial_.append(rest, line_feed + 1);
      rest = line_feed + 1;
      head = ends_statement(partial_.data(), partial_.data() + partial_.size() - 1);
    }
  }
  const char* const boundary = last_statement_boundary(rest, end);
  if (runner_) {
    if (std::memchr(p, '\0', static_cast<std::size_t>(rest - p)) != nullptr ||
        std::memchr(boundary, '\0', static_cast<std::size_t>(end - boundary)) != nullptr ||
        !read_parts(rest, boundary, p, end)) {
      binary_ = true;
      end_output();
      return;
    }
  }
  if (head) {
    // After the piece before, which read_parts laid out, and before this one's parts.
    const char* text = partial_.data();
    const char* const text_end = text + partial_.size();
    const char* line = at_start_ ? take_byte_order_marks(text, text_end) : text;
    take_text(line, text_end, text, text_end, false);
    partial_.clear();
  }
  if (!runner_) take_text(rest, boundary, p, end, false);
  partial_.append(boundary, end);
  end_output();
}

void SourceFormatter::Layout::finish(std::string& out) {
  if (binary_) return;
  begin_output(out, partial_.size() + partial_.size() / 4 + 64);
  lay_out_piece_before();
  const char* text = partial_.data();
  const char* const text_end = text + partial_.size();
  const char* line = at_start_ ? take_byte_order_marks(text, text_end) : text;
  take_text(line, text_end, text, text_end, true);
  write_held({});
  if (header_above_.present) {
    write_separator(header_above_.width, line_end_of_size(header_above_.line_end_size), 0);
  }
  end_output();
  partial_.clear();
  blocks_.report_unclosed();
  std::stable_sort(warnings_.begin(), warnings_.end(),
                   [](const FormatWarning& a, const FormatWarning& b) { return a.line < b.line; });
}

bool SourceFormatter::Layout::read_parts(const char* p, const char* end, const char* readable_begin,
                                         const char* readable_end) {
  const unsigned before = this_piece_;
  this_piece_ ^= 1;
  std::vector<std::unique_ptr<LineReader>>& readers = part_readers_[this_piece_];
  // Parts of about a part's size, and no more of them than a call to the runner takes.
  const std::size_t length =
      std::max(part_size, static_cast<std::size_t>(end - p) / most_parts + 1);
  const char* begins[most_parts];
  const char* ends[most_parts];
  std::size_t count = 0;
  for (const char* at = p; at < end; ++count) {
    begins[count] = at;
    at = end - at <= static_cast<std::ptrdiff_t>(length)
             ? end
             : statement_boundary_after(readable_begin, at + length, end);
    ends[count] = at;
  }
  while (readers.size() < count) readers.push_back(std::make_unique<LineReader>());
  parts_[this_piece_] = count;
  const bool lays_out = piece_before_waits_;
  // Task 0 lays out the piece before, if it waits; the others each read a part of this one.
  const std::size_t first_part = lays_out ? 1 : 0;
  const auto task = [&](std::size_t i) {
    if (lays_out && i == 0) {
      for (std::size_t part = 0; part < parts_[before]; ++part) {
        lay_out(*part_readers_[before][part]);
      }
      return;
    }
    const std::size_t part = i - first_part;
    readers[part]->read_unless_binary(begins[part], ends[part], readable_begin, readable_end);
  };
  if (count + first_part > 1) {
    runner_(count + first_part, task);
  } else if (count + first_part == 1) {
    task(0);
  }
  piece_before_waits_ = count > 0;
  for (std::size_t part = 0; part < count; ++part) {
    if (readers[part]->binary()) return false;
  }
  return true;
}

void SourceFormatter::Layout::lay_out_piece_before() {
  if (!piece_before_waits_) return;
  piece_before_waits_ = false;
  for (std::size_t part = 0; part < parts_[this_piece_]; ++part) {
    lay_out(*part_readers_[this_piece_][part]);
  }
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

void SourceFormatter::Layout::take_text(const char* p, const char* const end,
                                        const char* readable_begin, const char* readable_end,
                                        bool text_ends) {
  while (p < end) {
    // About a part at a time, ending where a statement does, so that its lines are still in
    // the cache when they are laid out.
    const char* part_end = end - p <= static_cast<std::ptrdiff_t>(2 * part_size)
                               ? end
                               : statement_boundary_after(readable_begin, p + part_size, end);
    reader_.read(p, part_end, readable_begin, readable_end, text_ends && part_end == end);
    lay_out(reader_);
    p = part_end;
  }
}

void SourceFormatter::Layout::lay_out(LineReader& reader) {
  std::vector<SourceLine>& lines = reader.lines();
  const BlockEvent* const events = reader.events().data();
  const std::size_t line_base = number_;
  const char* const readable_end = reader.readable_end();
  const std::size_t total = lines.size();
  std::uint32_t events_begin = 0;
  for (std::size_t first = 0; first < total;) {
    std::size_t last = first;
    while (!lines[last].last) ++last;
    const bool format_off_at_start = format_off_;
    for (std::size_t i = first; i <= last; ++i) {
      SourceLine& line = lines[i];
      line.number += line_base;
      // The marker lines themselves are formatted.
      line.raw = format_off_ && line.format_switch != FormatSwitch::on;
      if (line.format_switch != FormatSwitch::none) {
        format_off_ = line.format_switch == FormatSwitch::off;
      }
    }
    const SourceLine& end_line = lines[last];
    if (first == last && (end_line.comment || end_line.empty())) {
      take_comment_or_blank(end_line, readable_end);  // such a line opens and closes nothing
      first = last + 1;
      continue;
    }
    const Placement placement =
        end_line.events_end == events_begin
            ? Placement{blocks_.level(), false, false}
            : place(events + events_begin, events + end_line.events_end, line_base);
    events_begin = end_line.events_end;
    if (first == last && !separators_) {
      // The usual: a code line of one line, and no separators to draw.
      if (!held_.empty()) write_held(lead_into(placement, end_line, end_line.labelled));
      held_overflow_ = false;
      write_line(end_line, first_line_level(end_line, placement.level, end_line.labelled),
                 readable_end);
    } else {
      const bool framed = separators_ && placement.header && !lines[first].raw;
      finish_logical_line(&lines[first], last - first + 1, placement, framed, format_off_at_start,
                          end_line.labelled, readable_end);
    }
    first = last + 1;
  }
  number_ += total;
}

VELT_INLINE SourceFormatter::Layout::Placement SourceFormatter::Layout::place(
    const BlockEvent* events, const BlockEvent* events_end, std::size_t line_base) {
  Placement placement{blocks_.level(), false, false};
  for (const BlockEvent* event = events; event < events_end; ++event) {
    if (event->op == BlockEvent::Op::procedure_header && blocks_.in_library()) {
      continue;  // a declaration of the library's
    }
    const std::size_t level = blocks_.apply(*event, line_base);
    if (event->statement != 1) continue;
    placement.level = level;
    if (event->op == BlockEvent::Op::procedure_header) placement.header = true;
    if (is_middle_or_end(event->op)) placement.closes = true;
  }
  return placement;
}

void SourceFormatter::Layout::finish_logical_line(const SourceLine* lines, std::size_t count,
                                                  const Placement& placement, bool framed,
                                                  bool format_off_at_start, bool labelled,
                                                  const char* readable_end) {
  const SourceLine& first = lines[0];
  const SourceLine& last = lines[count - 1];
  if (header_above_.present) write_separator_below_header(first, count);
  const std::size_t first_level = first_line_level(first, placement.level, labelled);
  const std::size_t width = indent_width(first_level) + first.written().size();
  // Separators stand only where formatting is on at both sides of them: a second run must
  // see them where this one put them.
  if (framed && !format_off_at_start) {
    write_separator_above_header(width, first);
  } else if (!held_.empty()) {
    write_held(lead_into(placement, first, labelled));
  }
  held_overflow_ = false;
  write_line(first, first_level, readable_end);
  write_continued_lines(lines, count, placement.level, first_level, readable_end);
  const std::size_t last_line_end_size = last.line_end_size();
  // A header on the text's last line, without a line end, gets no separator under it: the file
  // would need a line end it does not have. Nor does one whose last line still continues when
  // the text ends: a second run would read the separator as part of it.
  if (framed && !format_off_ && last_line_end_size != 0 && !last.continues) {
    header_above_ = HeaderAbove{true, width, last_line_end_size};
  }
  previous_line_end_size_ = last_line_end_size;
}

std::size_t SourceFormatter::Layout::first_line_level(const SourceLine& first, std::size_t level,
                                                      bool labelled) const {
  if (!labelled) return level;
  switch (labels_) {
    case LabelPlacement::as_written: return first.core_begin == first.begin ? 0 : level;
    case LabelPlacement::left: return 0;
    case LabelPlacement::block: return level;
  }
  return level;
}

void SourceFormatter::Layout::write_continued_lines(const SourceLine* lines, std::size_t count,
                                                    std::size_t level, std::size_t first_level,
                                                    const char* readable_end) {
  if (continuation_ == ContinuationPlacement::indent) {
    for (std::size_t i = 1; i < count; ++i) write_line(lines[i], level + 1, readable_end);
    return;
  }
  if (count == 1) return;
  // Each line moves as far as the first did, after the first's new indentation where it can.
  const SourceLine& first = lines[0];
  Indentation lead;
  if (first.raw) {
    lead.bytes = first.begin;
    lead.count = static_cast<std::size_t>(first.core_begin - first.begin);
    lead.column = first.column();
  } else {
    lead.count = indentation_count(first_level);
    lead.column = tabs_ ? 8 * lead.count : lead.count;
  }
  const auto shift =
      static_cast<std::ptrdiff_t>(lead.column) - static_cast<std::ptrdiff_t>(first.column());
  for (std::size_t i = 1; i < count; ++i) {
    const SourceLine& line = lines[i];
    if (line.raw || line.empty()) {
      write_line(line, 0, readable_end);
      continue;
    }
    const std::ptrdiff_t moved = static_cast<std::ptrdiff_t>(line.column()) + shift;
    const std::size_t column = moved < 0 ? 0 : static_cast<std::size_t>(moved);
    if (column >= lead.column) {
      write_line_after(line, lead, column - lead.column, readable_end);
    } else {
      write_line_after(line, Indentation{}, column, readable_end);
    }
  }
}

void SourceFormatter::Layout::take_comment_or_blank(const SourceLine& line,
                                                    const char* readable_end) {
  if (header_above_.present && write_separator_below_header(line, 1)) {
    previous_line_end_size_ = line.line_end_size();
    return;
  }
  previous_line_end_size_ = line.line_end_size();
  // A blank line with nothing held before it has nothing to wait for.
  if (held_.empty() && line.empty()) {
    write_line(line, 0, readable_end);
    return;
  }
  hold(line);
}

void SourceFormatter::Layout::hold(const SourceLine& line) {
  if (held_.size() >= most_held_lines || held_bytes_.size() >= most_held_bytes) {
    write_held({});
    held_overflow_ = true;
  }
  held_level_ = blocks_.level();
  HeldLine held{};
  held.begin = held_bytes_.size();
  held.number = line.number;
  held.raw = line.raw;
  held.separator = is_separator(line, 1);
  if (line.raw) {
    held_bytes_.append(line.begin, line.end);
    held.core = static_cast<std::size_t>(line.core_begin - line.begin);
    held.content = static_cast<std::size_t>(line.content_end - line.begin);
  } else {
    held_bytes_.append(line.core_begin, line.kept_end);
    held_bytes_.append(line.content_end, line.end);
    held.content = static_cast<std::size_t>(line.kept_end - line.core_begin);
    held.column = line.column();
  }
  held.kept = static_cast<std::size_t>(line.kept_end - line.core_begin);
  held.end = held_bytes_.size() - held.begin;
  held_.push_back(held);
}

SourceLine SourceFormatter::Layout::held_line(const HeldLine& held) const {
  const char* const begin = held_bytes_.data() + held.begin;
  SourceLine line{};
  line.begin = begin;
  line.core_begin = begin + held.core;
  line.kept_end = line.core_begin + held.kept;
  line.content_end = begin + held.content;
  line.end = begin + held.end;
  line.number = held.number;
  line.raw = held.raw;
  return line;
}

void SourceFormatter::Layout::write_held(const Lead& lead) {
  const char* const readable_end = held_bytes_.data() + held_bytes_.size();
  for (const HeldLine& held : held_) {
    const bool leads = lead.applies && held.column <= lead.column;
    write_line(held_line(held), leads ? lead.level : held_level_, readable_end);
  }
  held_.clear();
  held_bytes_.clear();
}

SourceFormatter::Layout::Lead SourceFormatter::Layout::lead_into(const Placement& placement,
                                                                 const SourceLine& first,
                                                                 bool labelled) const {
  // Only towards a level left of the body's: a comment left at the body's level must not be
  // taken for one at the keyword's by a second run.
  Lead lead;
  lead.applies = placement.closes && !labelled && !first.raw && !held_overflow_ &&
                 placement.level < held_level_;
  if (lead.applies) {
    lead.column = first.column();
    lead.level = placement.level;
  }
  return lead;
}

bool SourceFormatter::Layout::write_separator_below_header(const SourceLine& first,
                                                           std::size_t count) {
  header_above_.present = false;
  if (is_separator(first, count)) {
    // Re-drawn, or kept where it is longer, and not taken again as the separator above a
    // header that follows.
    write_separator(std::max(header_above_.width, first.written().size()),
                    line_end_of_size(first.line_end_size()), first.number);
    return true;
  }
  write_separator(header_above_.width, line_end_of_size(header_above_.line_end_size), 0);
  return false;
}

void SourceFormatter::Layout::write_separator_above_header(std::size_t width,
                                                           const SourceLine& header) {
  if (!held_.empty() && held_.back().separator) {
    const HeldLine above = held_.back();
    held_.pop_back();
    write_held({});
    // An author's longer separator is kept.
    write_separator(std::max(width, above.kept), line_end_of_size(above.end - above.content),
                    above.number);
    return;
  }
  write_held({});
  // The separator takes the header's line end; a header at the end of the text has none, and
  // then the line before it gives one (LF when there is no line before it either).
  std::size_t line_end_size = header.line_end_size();
  if (line_end_size == 0)
    line_end_size = previous_line_end_size_ == 0 ? 1 : previous_line_end_size_;
  write_separator(width, line_end_of_size(line_end_size), 0);
}

VELT_INLINE void SourceFormatter::Layout::write_line(const SourceLine& line, std::size_t level,
                                                     const char* readable_end) {
  if (line.raw) {
    append({line.begin, static_cast<std::size_t>(line.end - line.begin)});
  } else if (line.empty()) {
    // Blanks alone on the last line, with no line end, leave no line at all.
    if (line.content_end == line.end) return;
    append(line_end_of_size(line.line_end_size()));
  } else {
    const std::size_t indentation = indentation_count(level);
    const auto kept = static_cast<std::size_t>(line.kept_end - line.core_begin);
    const std::size_t line_end_size = line.line_end_size();
    char* to = room(indentation + kept + line_end_size);
    indent_by_blocks(to, tabs_ ? tab_block : blank_block, indentation);
    to += indentation;
    copy_line_bytes(to, line.core_begin, kept, readable_end);
    // Two bytes stored whatever the size, as there is room for them: whether blanks were cut
    // before the line end is too hard to guess for a branch.
    std::memcpy(to + kept, line_end_bytes + 2 - line_end_size, 2);
    written_ += indentation + kept + line_end_size;
  }
  note_origin(line.number);
}

void SourceFormatter::Layout::write_line_after(const SourceLine& line, const Indentation& lead,
                                               std::size_t blanks, const char* readable_end) {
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
  copy_line_bytes(to, line.core_begin, kept, readable_end);
  std::memcpy(to + kept, line_end_bytes + 2 - line_end_size, 2);
  written_ += lead.count + blanks + kept + line_end_size;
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

SourceFormatter::SourceFormatter(const FormatOptions& options, bool keep_origin, TaskRunner runner)
    : layout_(std::make_unique<Layout>(options, keep_origin, std::move(runner))) {}

SourceFormatter::~SourceFormatter() = default;

void SourceFormatter::feed(std::string_view piece, std::string& out) { layout_->feed(piece, out); }

void SourceFormatter::finish(std::string& out) { layout_->finish(out); }

bool SourceFormatter::binary() const { return layout_->binary(); }

const std::vector<FormatWarning>& SourceFormatter::warnings() const { return layout_->warnings(); }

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
