#pragma once
// The inside of a logical line: what changes between its first and last bytes of code, never
// its tokens. Keywords are spelled in one letter case; the line's leading blanks and tabs and
// its line ends are the layout's, and stay.
//
// A logical line is rewritten as a whole, from its first byte to the end of its last line, so
// that a statement continued on the next line is read as one; the new text then gives each of
// its lines the code it is written with. Each step reads the text the one before gave: case
// first, and any later step (spacing, which may change a line's length) after it, filling
// `lines_` with the new code of each line.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "format/format_source.h"
#include "format/keywords.h"
#include "format/source_lines.h"
#include "format/statement_scanner.h"
#include "format/token_spacing.h"
#include "format/tokens.h"

namespace velt {

/// Spells the keywords of `code` (a logical line's text, or any run of whole logical lines) in
/// `letter_case`, in place, reading from `no_prefix` on, which a $NOPREFIX line turns on;
/// `in_type` tells that the code stands inside TYPE ... END TYPE, where "NAME AS" declares a
/// field whatever NAME is. Names of the program's own, strings, numbers, DATA items and the text
/// of comments and REM (but for a metacommand) stay. False, and nothing changed, when the code
/// holds a byte the reader does not know.
bool spell_keywords(std::string& code, std::vector<Token>& tokens, KeywordCase letter_case,
                    NoPrefix& no_prefix, bool in_type);

class InsideDraft;

/// The steps that change the inside of lines, with their state from line to line.
class LineInside {
 public:
  explicit LineInside(const FormatOptions& options)
      : letter_case_(options.keyword_case), spacing_(options.spacing) {}

  /// Whether any step may change a line.
  bool active() const { return letter_case_ != KeywordCase::keep || spacing_ != Spacing::keep; }
  /// Whether a $NOPREFIX line came before the lines to rewrite.
  NoPrefix no_prefix() const { return no_prefix_; }

  /// The lines drafted ahead for the part being laid out, or null: rewrite() takes a line's
  /// draft where it was drafted from the state the line meets.
  void use_draft(const InsideDraft* draft) { draft_ = draft; }

  /// Rewrites the code of `line`, whose lines are not raw and follow each other in one text;
  /// `in_type` as for spell_keywords. False when the line keeps its inside; else code() gives
  /// each line's new code.
  bool rewrite(const LogicalLine& line, bool in_type);
  /// Rewrites a comment line alone; false when it keeps its inside.
  bool rewrite_comment(const SourceLine& line);

  /// The new code of line `index` of the line rewritten, in place of its written().
  std::string_view code(std::size_t index) const { return lines_[index]; }
  /// How far the bytes of code() may be read.
  const char* readable_end() const {
    if (drafted_end_ != nullptr) return drafted_end_;
    const std::string& read = spaced_in_use_ ? spaced_ : text_;
    return read.data() + read.size();
  }

 private:
  friend class InsideDraft;

  /// Takes the draft of `line` if there is one for the state it meets: sets `taken`, and returns
  /// what rewrite() does.
  bool take_draft(const LogicalLine& line, bool in_type, bool& taken);
  bool rewrite_here(const LogicalLine& line, bool in_type);
  /// Whether the code in `lines_` is the code of `lines` as written.
  bool same_as_written(const SourceLine* lines, std::size_t count) const;
  /// Points each line's code at the same bytes of `text_`, which has the length of the text
  /// from `line.first().begin`.
  void same_extents(const SourceLine* lines, std::size_t count);
  /// Lays out the blanks of `code`, the line's code in `text_` (read as `tokens_`), into `spaced_`,
  /// read from `no_prefix` on, and points each line's code at its bytes there. False, and nothing
  /// to use, where the blanks stay as they are, or would change what the line does to the blocks.
  bool space_lines(const LogicalLine& line, std::string_view code, NoPrefix no_prefix);
  /// Whether the lines in `lines_` read as `line` does: the same block events, continuations,
  /// comments, format switches and label.
  bool reads_as_written(const LogicalLine& line);

  KeywordCase letter_case_;
  Spacing spacing_;
  NoPrefix no_prefix_ = NoPrefix::off;
  std::string text_;
  std::string spaced_;
  bool spaced_in_use_ = false;  ///< whether code() points into `spaced_`
  std::vector<Token> tokens_;
  std::vector<KnownKeyword> keywords_;  ///< of `tokens_`, as spelling looked them up
  std::vector<std::string_view> lines_;
  std::vector<BlockEvent> check_events_;  ///< of the spaced lines, read again
  /// The last line rewritten has a statement "NAME AS" that would keep NAME's case in a TYPE.
  bool names_a_field_ = false;
  const InsideDraft* draft_ = nullptr;
  const char* drafted_end_ = nullptr;  ///< while code() points into a draft: its readable end
};

/// The logical lines of a part rewritten ahead, on the thread that read them, as LineInside
/// would from a guess of its state at their start: no TYPE open, and $NOPREFIX as guessed.
/// The layout takes a line's draft where the state it meets is the one drafted from, and
/// rewrites the other lines itself, so the result is the same either way.
class InsideDraft {
 public:
  explicit InsideDraft(const FormatOptions& options) : inside_(options) {}

  /// Drafts the logical lines `lines` hold, as a LineReader read them and before they are laid
  /// out (their numbers counted from the part), whose events are `events`; `no_prefix` is the
  /// guess for the first.
  void draft(std::vector<SourceLine>& lines, const std::vector<BlockEvent>& events,
             bool resumes_statement, NoPrefix no_prefix);
  /// Drafts nothing: every line is rewritten by the layout.
  void clear() {
    lines_ = nullptr;
    count_ = 0;
    turns_no_prefix_on_ = false;
  }
  /// Whether a $NOPREFIX line of the lines drafted turned it on.
  bool turns_no_prefix_on() const { return turns_no_prefix_on_; }

 private:
  friend class LineInside;

  /// What a logical line's draft is, on its first line's entry.
  enum class State : std::uint8_t { none, kept, rewritten };
  struct Entry {
    State state = State::none;
    NoPrefix no_prefix_before = NoPrefix::off;
    NoPrefix no_prefix_after = NoPrefix::off;
    bool names_a_field = false;  ///< a TYPE open would change it
  };
  /// The new code of a line of a logical line rewritten: few are, so only theirs are kept.
  struct Code {
    std::uint32_t line;   ///< its index among the lines drafted
    std::uint32_t begin;  ///< in `text_`
    std::uint32_t size;
  };

  /// The entry of the line at `line`, if it is one of the lines drafted.
  const Entry* entry(const SourceLine* line) const {
    const std::less<const SourceLine*> before;
    if (before(line, lines_) || !before(line, lines_ + count_)) return nullptr;
    return &entries_[static_cast<std::size_t>(line - lines_)];
  }

  LineInside inside_;
  const SourceLine* lines_ = nullptr;
  std::size_t count_ = 0;
  std::vector<Entry> entries_;
  std::vector<Code> codes_;  ///< in the order of their lines
  std::string text_;
  bool turns_no_prefix_on_ = false;
};

}  // namespace velt
