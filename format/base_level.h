#pragma once
// The base level of a program: the indentation every one of its statements stands at or right
// of, as in a fragment cut from inside a SUB or a SELECT to be included there. Blocks nest from
// it, and a second run reads the same base from the layout.

#include <cstddef>
#include <string>
#include <vector>

#include "format/block_stack.h"
#include "format/source_lines.h"
#include "format/statement_scanner.h"

namespace velt {

/// Reads the base level from the lines of a text given one at a time, as the layout reads them:
/// the least indentation (by column, a tab reaching the next multiple of 8) of the lines that
/// begin a statement, but for continued lines, lines that begin with a label or line number,
/// comment and blank lines, and lines between $FORMAT:OFF and $FORMAT:ON. Its bytes are those
/// of the first such line that reaches it. There is no base when one of these lines stands in
/// column 0, when there are fewer than two of them (one indented statement alone tells a stray
/// blank as well as a fragment), or when none of them stands at the level of the program's
/// outermost blocks: there the layout would move the least indented one, and a second run would
/// read another base.
class BaseLevelReader {
 public:
  explicit BaseLevelReader(bool flat_procedures);
  BaseLevelReader(const BaseLevelReader&) = delete;
  BaseLevelReader& operator=(const BaseLevelReader&) = delete;

  /// Takes the next line [begin, end), with its line feed, or the bytes the text ends with;
  /// line 1 without the byte order marks before it.
  void take_line(const char* begin, const char* end);
  /// Ends the text, after its last line.
  void finish();

  /// A statement stands in column 0: no line after can give a base.
  bool has_none() const { return in_column_0_; }
  /// The logical lines taken that are neither comment nor blank lines.
  std::size_t code_lines() const { return code_lines_; }
  /// The base read from the lines taken so far: the blanks and tabs of a line, or empty.
  std::string base() const;

 private:
  /// The first line of the logical line being read, if it may give the base.
  struct Candidate {
    bool present = false;
    std::string bytes;
    std::size_t column = 0;
  };

  void begin_logical_line(const char* begin, const char* core_begin, bool blank, bool comment,
                          bool raw);
  /// Applies the events of the statements read but the last `keep`, which may still change.
  void apply_events(std::size_t keep);
  /// The first line's statement is read as far as its placement goes: weighs the candidate.
  void end_candidate();

  std::vector<BlockEvent> events_;
  StatementScanner scanner_;
  std::vector<FormatWarning> warnings_;  ///< the layout gives them; here they are dropped
  BlockStack blocks_;
  StatementBound bound_;
  std::string kept_name_;  ///< a copy of the name of the last event, whose line may go
  std::size_t lines_ = 0;  ///< of the logical line, since it began or was cut
  bool inside_ = false;    ///< a logical line goes on
  bool format_off_ = false;
  Candidate candidate_;
  std::size_t level_ = 0;  ///< of the logical line's first line, as far as it is read
  std::size_t code_lines_ = 0;
  bool in_column_0_ = false;
  bool at_outer_level_ = false;  ///< a candidate stands at the outermost level
  std::string least_;            ///< the bytes of the least indented candidate
  std::size_t least_column_ = 0;
  std::size_t candidates_ = 0;  ///< weighed
};

}  // namespace velt
