#pragma once
// Reads lines as statements and hands their block keywords to a BlockStack.
//
// A logical line is one physical line, or several joined by a " _" at the end: the scanner keeps
// its place across them, so a statement split over lines is tested as one. Statements are
// separated by ":" outside string literals ('"' to the next '"' or the end of the line) and
// comments ("'" outside a string, or REM as a statement, to the end of the line).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "format/block_stack.h"

namespace velt {

/// A comment that turns formatting off or on: "'$FORMAT:OFF", "REM $FORMAT:ON", ...
enum class FormatSwitch : std::uint8_t { none, off, on };

/// What the scan of one physical line found.
struct LineScan {
  bool continues = false;    ///< ends in " _" outside strings and comments
  bool open_string = false;  ///< a string literal is still open at its end
  FormatSwitch format_switch = FormatSwitch::none;
};

class StatementScanner {
 public:
  /// Block keywords go to `blocks`, which must outlive the scanner.
  explicit StatementScanner(BlockStack& blocks) : blocks_(blocks) {}

  /// Starts a logical line.
  void begin_logical_line();
  /// Scans the next physical line of the logical line: `core` is the line without its line end
  /// and without the blanks and tabs at both ends; `line` is its 1-based number. The bytes after
  /// `core` up to `readable_end` may be read, for speed, but do not count.
  LineScan scan_line(std::string_view core, std::size_t line, const char* readable_end);
  /// Ends the logical line: a statement still waiting for its end (a block IF's THEN, a NEXT's
  /// list, a DEF FN without "=") takes effect.
  void end_logical_line();

  /// After end_logical_line: the level the logical line's first line is written at, the level
  /// left after the closing or middle keyword its first statement may be. Its continued lines
  /// go one level deeper.
  std::size_t line_level() const { return line_level_; }
  /// Whether the logical line begins with a line number or a label.
  bool labelled() const { return labelled_; }
  /// Whether its first statement is a SUB or FUNCTION header.
  bool header() const { return header_; }

 private:
  /// Where the scanner stands in the statement being read.
  enum class State : std::uint8_t {
    statement_start,   ///< the next word begins a statement
    skip,              ///< nothing else in the statement matters to the blocks
    if_condition,      ///< after IF: waiting for THEN or GOTO
    after_then,        ///< after an IF's THEN: anything but a comment makes it single-line
    elseif_condition,  ///< after ELSEIF: waiting for THEN, after which statements count again
    end_what,          ///< after END
    meta_end_what,     ///< after $END
    select_what,       ///< after SELECT
    declare_what,      ///< after DECLARE
    declare_library,   ///< after DECLARE DYNAMIC, CUSTOMTYPE or STATIC
    type_what,         ///< after TYPE
    def_what,          ///< after DEF
    def_fn,            ///< in a DEF FN statement: an "=" makes it single-line
    next_list,         ///< in a NEXT statement: counting its loop variables
    inert_start,       ///< in a single-line IF or a metacommand, where a statement begins
    inert,             ///< in a single-line IF or a metacommand: no keyword counts
  };
  enum class Token : std::uint8_t { other, comma, equals, open_paren, close_paren };

  /// Handles a word [word, word_end); `first_token` when it opens the logical line. Returns
  /// whether it is a REM that makes the rest of the line a comment.
  bool word(const char* word, const char* word_end, const char* line_end, bool first_token);
  bool statement_word(const char* word, const char* word_end, const char* line_end,
                      bool first_token);
  void other(Token token);
  void colon();
  void begin_statement();
  /// Takes `level` as the line level when the statement is the line's first.
  void apply(std::size_t level);
  void close_loops();

  BlockStack& blocks_;
  State state_ = State::statement_start;
  std::size_t line_ = 0;            ///< the physical line being scanned
  const char* readable_end_ = nullptr;  ///< of the text the line is in
  std::size_t statement_line_ = 0;  ///< the line the current statement began on
  std::size_t statements_ = 0;      ///< statements begun in the logical line
  std::size_t loop_variables_ = 0;  ///< in a NEXT statement
  std::size_t paren_depth_ = 0;     ///< in a NEXT statement
  std::size_t line_level_ = 0;
  bool at_logical_start_ = true;
  bool labelled_ = false;
  bool header_ = false;
};

}  // namespace velt
