#pragma once
// The layout rules, a logical line at a time: the level each line stands at, where labels and
// continued lines go, where comment lines before a keyword go, separators around procedure
// headers, and the lines kept as written between $FORMAT:OFF and $FORMAT:ON.

#include <cstddef>
#include <string>
#include <vector>

#include "format/block_stack.h"
#include "format/format_source.h"
#include "format/layout_writer.h"
#include "format/line_inside.h"
#include "format/source_lines.h"

namespace velt {

class LineLayout {
 public:
  /// With `keep_origin` and `keep_edits`, the writer notes the origins and the edits.
  LineLayout(const FormatOptions& options, bool keep_origin, bool keep_edits);

  /// Where the layout goes; its own, so that the rules reach it without a pointer.
  LayoutWriter& writer() { return writer_; }

  /// Lays out the logical lines of a part, in order, one at a time; the lines of one may be
  /// written later, with the ones after, when they are comment or blank lines.
  void take_all(LogicalLines& lines);
  /// Whether the inside of lines is rewritten, and from which state at the lines to come.
  bool rewrites_inside() const { return inside_.active(); }
  NoPrefix no_prefix() const { return inside_.no_prefix(); }
  /// The drafts of the lines take_all() is given next, or null; see LineInside::use_draft.
  void use_draft(const InsideDraft* draft) { inside_.use_draft(draft); }
  /// Ends the text: writes what was held back, and warns about the blocks left open.
  void finish();

  std::vector<FormatWarning>& warnings() { return warnings_; }
  std::vector<FormatNote>& notes() { return notes_; }

 private:
  /// A comment or blank line read, not yet written: the next code line shows where it stands.
  /// Its bytes are in `held_bytes_`, from `begin`.
  struct HeldLine {
    std::size_t begin;
    std::size_t core;     ///< bytes before its core
    std::size_t kept;     ///< bytes of its core that are written
    std::size_t content;  ///< bytes before its line end
    std::size_t end;      ///< bytes with its line end
    std::size_t number;   ///< its input line
    std::size_t column;   ///< its core was written at
    bool raw;
    bool separator;    ///< a separator line, re-drawn if a header follows
    std::size_t code;  ///< where its rewritten core is in `held_bytes_`, or npos: as read
  };
  /// The code line that held comment lines lead into: those written at or left of its column
  /// stand at its level.
  struct Lead {
    bool applies = false;
    std::size_t column = 0;
    std::size_t level = 0;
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

  /// Lays out the next logical line of the text.
  void take(LogicalLine& line);
  /// Marks the lines between $FORMAT:OFF and $FORMAT:ON raw; the marker lines themselves are
  /// formatted.
  void mark_raw_lines(LogicalLine& line);
  /// Applies the events of a logical line.
  Placement place(const LogicalLine& line);
  /// Writes a statement's lines: its first at `placement.level` (a label where the labels
  /// option puts it), framed by separators if it is a header, the others as the continuation
  /// option puts them.
  void lay_out_statement(const LogicalLine& line, const Placement& placement,
                         bool format_off_at_start);
  /// The level the first line of a logical line at `level` is written at.
  std::size_t first_line_level(const SourceLine& first, std::size_t level, bool labelled) const;
  /// Whether the labels option puts the first line of a logical line in the first column.
  bool at_margin(const SourceLine& first, bool labelled) const;
  /// The lines of a statement after it was cut by its bound: applied to the blocks, and
  /// written with their leading blanks and tabs as they are.
  void take_rest_of_cut_statement(const LogicalLine& line);
  /// Writes the lines after the first of a logical line, whose first went to `first_level`,
  /// or to the first column, off the base level, with `margin`.
  void write_continued_lines(const LogicalLine& line, std::size_t level, std::size_t first_level,
                             bool margin);
  /// Rewrites the inside of a code line not raw, if a step asks to: sets `rewritten_`.
  void rewrite_inside(const LogicalLine& line);
  /// Writes line `index` of `line` as write_line and write_shifted_line do, with its inside
  /// rewritten when it was.
  void write_code_line(const LogicalLine& line, std::size_t index, std::size_t level);
  /// The length of line `index`'s code as it is written: rewritten or as read.
  std::size_t code_size(const LogicalLine& line, std::size_t index) const;
  void write_shifted_code_line(const LogicalLine& line, std::size_t index, const Indentation& lead,
                               std::size_t blanks);

  // Comment and blank lines, held until the next code line shows their level.
  void take_comment_or_blank(const SourceLine& line);
  /// Holds `line`, with its inside rewritten when `rewritten`.
  void hold(const SourceLine& line, bool rewritten);
  /// Writes the lines held, at the level of the body they are in, or as `lead` says.
  void write_held(const Lead& lead);
  /// How the lines held lead into the code line whose first line is `first`.
  Lead lead_into(const Placement& placement, const SourceLine& first, bool labelled) const;
  SourceLine held_line(const HeldLine& held) const;

  // Separators: under a header (the line after it, or a new one), and above it.
  /// Writes the separator under the header above: `next`, the logical line after the header
  /// (or null at the end of the text), when it is a separator already (returns true: the line
  /// is written), or a new one in front of it.
  bool write_separator_below_header(const SourceLine* next, std::size_t count);
  void write_separator_above_header(std::size_t width, const SourceLine& header);
  /// A separator drawn by this program or left by an earlier run: only these are re-drawn.
  bool is_separator(const SourceLine& line, std::size_t count) const;

  LayoutWriter writer_;
  bool separators_;
  LabelPlacement labels_;
  ContinuationPlacement continuation_;
  LineInside inside_;
  bool rewritten_ = false;  ///< the logical line being written has its inside in `inside_`
  std::vector<FormatWarning> warnings_;
  std::vector<FormatNote> notes_;
  BlockStack blocks_;
  bool format_off_ = false;                 ///< after a $FORMAT:OFF line, before a $FORMAT:ON one
  std::size_t previous_line_end_size_ = 0;  ///< of the line before the logical line
  HeaderAbove header_above_;
  std::vector<HeldLine> held_;
  std::string held_bytes_;
  std::size_t held_size_ = 0;   ///< of the lines held, what is written of them
  std::size_t held_level_ = 0;  ///< of the body the lines held are in
  bool held_overflow_ = false;  ///< more lines came since the last code line than are held
};

}  // namespace velt
