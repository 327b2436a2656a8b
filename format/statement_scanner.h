#pragma once
// Reads lines as statements and writes down what their block keywords do, as BlockEvents to be
// applied to a BlockStack in order: the lines need not wait for the blocks, so many can be read
// at once.
//
// A logical line is one physical line, or several joined by a "_" at the end, whatever stands
// before it (" _", ",_", "x_", "1_"): the scanner keeps its place across them, so a statement
// split over lines is tested as one. A word followed by the word AS ("Next AS LONG", a field
// of a TYPE) opens and closes no block, whatever word it is. Statements are
// separated by ":" outside string literals ('"' to the next '"' or the end of the line) and
// comments ("'" outside a string, or REM as a statement, to the end of the line).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/block_stack.h"

namespace velt {

/// A word that matters to the blocks, such as FOR or THEN.
enum class StatementKeyword : std::uint8_t;

/// A comment that turns formatting off or on: "'$FORMAT:OFF", "REM $FORMAT:ON", ...
enum class FormatSwitch : std::uint8_t { none, off, on };

/// What the scan of one physical line found.
struct LineScan {
  bool continues = false;     ///< ends in a continuation mark outside strings and comments
  bool open_string = false;   ///< a string literal is still open at its end
  bool comment_only = false;  ///< it begins its logical line with a comment ("'" or REM)
  FormatSwitch format_switch = FormatSwitch::none;
};

/// Whether `core`, a line without its line end and the blanks and tabs at its ends, ends in a
/// continuation mark: a "_", wherever it stands. The line continues on the next one when that
/// mark is outside strings and comments.
bool ends_with_continuation_mark(std::string_view core);

class StatementScanner {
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
    for_variable,      ///< after FOR: its loop variable comes
    next_list,         ///< in a NEXT statement: reading its loop variables
    inert_start,       ///< in a single-line IF or a metacommand, where a statement begins
    inert,             ///< in a single-line IF or a metacommand: no keyword counts
  };

 public:
  /// What block keywords do goes to the end of `events`, which must outlive the scanner.
  explicit StatementScanner(std::vector<BlockEvent>& events) : events_(&events) {}

  /// Starts a logical line.
  void begin_logical_line() {
    state_ = State::statement_start;
    statements_ = 0;
    at_logical_start_ = true;
    labelled_ = false;
  }
  /// Gives the quotes, apostrophes and colons of the next line to scan, one that lies within 64
  /// bytes, as bits: bit i for the byte at `base + i`, none past the line's content. Found with
  /// the line's end in one load, they spare the scanner looking for them again.
  void mark_line(const char* base, std::uint64_t stops) {
    marks_ = base;
    stops_ = stops;
  }
  /// Scans the next physical line of the logical line: `core` is the line without its line end
  /// and without the blanks and tabs at both ends; `line` is its 1-based number. The bytes after
  /// `core` up to `readable_end` may be read, for speed, but do not count. The marks given
  /// before are the line's, if any; they are forgotten after it.
  /// What is returned lasts until the next call.
  /// `line_begin` is where the physical line begins, for the columns of keywords.
  const LineScan& scan_line(std::string_view core, std::size_t line, const char* line_begin,
                            const char* readable_end);
  /// Ends the logical line: a statement still waiting for its end (a block IF's THEN, a NEXT's
  /// list, a DEF FN without "=") is written down.
  void end_logical_line() {
    if (state_ == State::after_then || state_ == State::def_fn || state_ == State::next_list) {
      end_waiting_statement();
    }
    state_ = State::statement_start;
  }

  /// The lines scanned so far may go, and the next line is counted from 1 again, `lines` after
  /// the first of them: the scanner keeps what the statement it is in still needs of them. A
  /// FOR's variable on the next line is not taken.
  void forget_lines(std::size_t lines);
  /// The lines scanned so far may move: the scanner keeps what it still needs of them.
  void keep_words();

  /// Whether the logical line begins with a line number or a label.
  bool labelled() const { return labelled_; }

 private:
  enum class Token : std::uint8_t { other, comma, equals, open_paren, close_paren };

  /// Handles a word [word, word_end); `first_token` when it opens the logical line. Returns
  /// whether it is a REM that makes the rest of the line a comment.
  bool word(const char* word, const char* word_end, const char* line_end, bool first_token);
  bool statement_word(const char* word, const char* word_end, const char* line_end,
                      bool first_token);
  /// A statement that begins with the word [word, word_end), which is `keyword`, in a line
  /// whose code ends at `line_end`; returns whether it is a REM.
  bool statement_keyword(StatementKeyword keyword, const char* word, const char* word_end,
                         const char* line_end);
  /// The first quote, apostrophe or colon in [p, end), or `end`.
  const char* next_stop(const char* p, const char* end) const;
  /// The first quote in [p, end), or null.
  const char* closing_quote(const char* p, const char* end) const;
  void end_waiting_statement();
  void other(Token token);
  void colon();
  void begin_statement();
  void emit(BlockEvent::Op op, BlockKind kind, std::string_view keyword, std::size_t line);
  void open(BlockKind kind, std::size_t line) { emit(BlockEvent::Op::open, kind, {}, line); }
  /// Ends the loop variable of a NEXT being read, and writes down what it does.
  void end_loop_variable();

  std::vector<BlockEvent>* events_;
  State state_ = State::statement_start;
  std::size_t line_ = 0;                ///< the physical line being scanned
  const char* readable_end_ = nullptr;  ///< of the text the line is in
  const char* marks_ = nullptr;         ///< where the marks of the line begin; null: none
  std::uint64_t stops_ = 0;             ///< the line's quotes, apostrophes and colons
  LineScan scan_;                       ///< of the last line scanned
  std::size_t statement_line_ = 0;      ///< the line the current statement began on
  const char* line_begin_ = nullptr;    ///< of the physical line being scanned
  std::uint32_t statement_column_ = 0;  ///< of the current statement's keyword in its line
  std::size_t statements_ = 0;          ///< statements begun in the logical line
  std::size_t loop_variables_ = 0;      ///< in a NEXT statement: the variables ended
  std::size_t paren_depth_ = 0;         ///< in a NEXT statement
  std::size_t variable_tokens_ = 0;     ///< in a NEXT statement: of the variable being read
  std::string_view variable_;           ///< in a NEXT statement: its first word
  std::string kept_variable_;           ///< a copy of it, once its line may go
  bool at_logical_start_ = true;
  bool labelled_ = false;
};

}  // namespace velt
