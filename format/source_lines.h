#pragma once
// The lines of a program as read: physical lines, grouped into logical lines (a statement with
// the lines it continues on), each with the block events of its statements.
//
// Lines are read a part of the text at a time, and for speed the reader may read bytes past a
// line, up to the end of the text it was given: that permission stays with the lines read here
// and with the writer that copies them.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/byte_scan.h"
#include "format/always_inline.h"
#include "format/block_stack.h"
#include "format/statement_scanner.h"

namespace velt {

inline bool is_blank(char byte) { return byte == ' ' || byte == '\t'; }

/// The first line feed in [p, end), or null: a block at a time, as most lines fit in one.
inline const char* find_line_feed(const char* p, const char* end) {
  while (end - p >= static_cast<std::ptrdiff_t>(block_size)) {
    const std::uint64_t found = ByteBlock::load(p).equal_to_any('\n');
    if (found != 0) return p + std::countr_zero(found);
    p += block_size;
  }
  return static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
}

/// The bytes of a line end, and two more that may be copied with it.
inline constexpr char line_end_bytes[4] = {'\r', '\n', '\0', '\0'};

/// A line's line end, from its length: the bytes are known, so it outlives the text.
inline std::string_view line_end_of_size(std::size_t size) {
  return {line_end_bytes + 2 - size, size};
}

/// The column after the blanks and tabs [begin, end), from 0, a tab reaching the next multiple
/// of 8 as on a DOS screen.
inline std::size_t column_after(const char* begin, const char* end) {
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
  bool cut;        ///< on the last line of a logical line: its statement goes on after it
  bool raw;        ///< set when laid out: between $FORMAT:OFF and $FORMAT:ON, kept byte for byte

  bool empty() const { return core_begin == kept_end; }
  /// The column its core was written at, a tab reaching the next multiple of 8.
  std::size_t column() const { return column_after(begin, core_begin); }
  std::size_t line_end_size() const { return static_cast<std::size_t>(end - content_end); }
  std::string_view written() const {
    return {core_begin, static_cast<std::size_t>(kept_end - core_begin)};
  }
};

/// How much of a continued statement is held to be laid out as one: past 4,096 lines or 64 KB
/// of them (counted without the blanks and tabs at their ends, which the layout changes), the
/// statement is cut, and its lines after the cut are written as they come.
class StatementBound {
 public:
  static constexpr std::size_t most_lines = 4096;
  static constexpr std::size_t most_bytes = 64 * 1024;

  /// Counts a continued line whose core is `core_size` bytes; true when the statement is cut
  /// after it, which starts the count again.
  bool cut_after(std::size_t core_size) {
    ++lines_;
    bytes_ += core_size;
    if (lines_ < most_lines && bytes_ < most_bytes) return false;
    reset();
    return true;
  }
  void reset() {
    lines_ = 0;
    bytes_ = 0;
  }

 private:
  std::size_t lines_ = 0;
  std::size_t bytes_ = 0;
};

/// Whether the line that ends with the line feed at `line_feed` may go on in the next line:
/// it ends in a continuation mark, which the scanner takes as one unless it is inside a string
/// or a comment. `line_begin` is where it begins, or where the text that can be read does.
bool may_continue(const char* line_begin, const char* line_feed);

/// Past the first line feed at or after `from` whose line ends its statement, in [begin, end);
/// `end` when there is none.
const char* statement_boundary_after(const char* begin, const char* from, const char* end);

/// Past the last line feed in [begin, end) whose line ends its statement; `begin` when there
/// is none.
const char* last_statement_boundary(const char* begin, const char* end);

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
                          const char* readable_end);
  /// Reads on after a statement cut by its bound: the lines read before may go. False when the
  /// read had ended.
  bool read_on();
  /// The first logical line read goes on with a statement cut before.
  bool resumes_statement() const { return resumes_statement_; }
  /// After read_unless_binary: whether it found a NUL byte.
  bool binary() const { return binary_; }

  std::vector<SourceLine>& lines() { return lines_; }
  const std::vector<BlockEvent>& events() const { return events_; }
  /// How far the bytes of the lines read may be read.
  const char* readable_end() const { return readable_end_; }

 private:
  // Each takes a line, and returns whether its statement is cut after it, which stops the read.

  /// Takes the line at `begin` whose line feed is its byte `line_feed`, in `block`, the 64 bytes
  /// that begin there.
  bool take_short_line(const char* begin, std::size_t line_feed, const ByteBlock& block);
  /// Takes the line [begin, end), whose line feed is `end[-1]` or which ends the text.
  bool take_line(const char* begin, const char* end);
  /// Scans `line`, whose core is [core_begin, core_end), and keeps it.
  bool take_scanned_line(SourceLine& line, const char* core_begin, const char* core_end,
                         bool after_lone_line_feed);
  void end_logical_line();
  /// Ends the lines read with the statement they are in, which goes on in the lines after.
  void cut_logical_line();
  /// Reads lines from `p` to the end of the read, or to a cut.
  void read_lines(const char* p);

  std::vector<BlockEvent> events_;
  StatementScanner scanner_;
  std::vector<SourceLine> lines_;
  StatementBound bound_;
  const char* readable_begin_ = nullptr;
  const char* readable_end_ = nullptr;
  const char* end_ = nullptr;        ///< of the read
  const char* resume_at_ = nullptr;  ///< after a cut: where the read goes on; else null
  bool text_ends_ = false;
  bool in_logical_line_ = false;
  bool resumes_statement_ = false;
  bool binary_ = false;
};

/// Follows the statements of the lines given one at a time, as a LineReader reads them, to tell
/// where a statement ends, or where the reader cuts it, before the reader is given the text.
class StatementWatch {
 public:
  StatementWatch() : scanner_(events_) {}
  StatementWatch(const StatementWatch&) = delete;
  StatementWatch& operator=(const StatementWatch&) = delete;

  enum class Step : std::uint8_t { goes_on, ends, cut };
  /// Takes the line [begin, end), with its line feed, or the bytes the text ends with.
  Step take_line(const char* begin, const char* end);
  /// Whether the lines taken leave a statement open.
  bool inside_statement() const { return inside_; }

 private:
  std::vector<BlockEvent> events_;
  StatementScanner scanner_;
  StatementBound bound_;
  std::size_t lines_ = 0;  ///< since the statement began or was cut
  bool inside_ = false;
};

/// The text read as one part: large enough that a thread's share is worth its start, small
/// enough that its lines stay in the processor's cache until they are laid out.
inline constexpr std::size_t part_size = 64 * 1024;

/// Reads [p, end), which begins a statement, about a part at a time, ending where a statement
/// does, and gives each part's reader to `take` once it is read: the lines of a part are still
/// in the processor's cache when they are used. The text can be read from `readable_begin` to
/// `readable_end`; `text_ends` as for LineReader::read.
template <typename TakePart>
void read_in_parts(LineReader& reader, const char* p, const char* end, const char* readable_begin,
                   const char* readable_end, bool text_ends, TakePart&& take) {
  while (p < end) {
    const char* part_end = end - p <= static_cast<std::ptrdiff_t>(2 * part_size)
                               ? end
                               : statement_boundary_after(readable_begin, p + part_size, end);
    reader.read(p, part_end, readable_begin, readable_end, text_ends && part_end == end);
    do {
      take(reader);
    } while (reader.read_on());
    p = part_end;
  }
}

/// A statement with the lines it continues on, and what its statements do to the blocks.
struct LogicalLine {
  SourceLine* lines;
  std::size_t count;
  const BlockEvent* events;
  const BlockEvent* events_end;
  std::size_t line_base;  ///< what the events' line numbers count from
  bool resumed;           ///< it goes on with a statement cut by its bound
  bool cut;               ///< its statement, too long to hold, goes on after it

  SourceLine& first() const { return lines[0]; }
  SourceLine& last() const { return lines[count - 1]; }
  /// It begins with a line number or a label.
  bool labelled() const { return last().labelled; }
  /// A comment line alone, or a blank line: such a line opens and closes nothing.
  bool comment_or_blank() const { return count == 1 && (lines[0].comment || lines[0].empty()); }
};

/// The logical lines a reader read, in order, with their input line numbers counted from
/// `line_base`, the lines before the part.
class LogicalLines {
 public:
  LogicalLines(LineReader& reader, std::size_t line_base)
      : lines_(reader.lines().data()),
        total_(reader.lines().size()),
        events_(reader.events().data()),
        line_base_(line_base),
        resumed_(reader.resumes_statement()) {}

  VELT_INLINE bool next(LogicalLine& logical) {
    if (at_ == total_) return false;
    std::size_t last = at_;
    while (!lines_[last].last) ++last;
    for (std::size_t i = at_; i <= last; ++i) lines_[i].number += line_base_;
    const std::uint32_t events_end = lines_[last].events_end;
    logical = LogicalLine{lines_ + at_,         last - at_ + 1, events_ + events_begin_,
                          events_ + events_end, line_base_,     resumed_ && at_ == 0,
                          lines_[last].cut};
    events_begin_ = events_end;
    at_ = last + 1;
    return true;
  }

 private:
  SourceLine* lines_;
  std::size_t total_;
  const BlockEvent* events_;
  std::size_t line_base_;
  bool resumed_;
  std::size_t at_ = 0;
  std::uint32_t events_begin_ = 0;
};

/// Applies an event of a logical line to `blocks`, as the layout and the outline both do; a SUB
/// or FUNCTION inside DECLARE LIBRARY declares the library's and is not applied. Returns whether
/// it was applied, and sets `level` to the level it leaves.
VELT_INLINE bool apply_event(BlockStack& blocks, const BlockEvent& event, std::size_t line_base,
                             std::size_t& level) {
  if (event.op == BlockEvent::Op::procedure_header && blocks.in_library()) return false;
  level = blocks.apply(event, line_base);
  return true;
}

}  // namespace velt
