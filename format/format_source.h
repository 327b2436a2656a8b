#pragma once
// The layout rules of veltfmt: bytes in, bytes and warnings out. Nothing here reads or writes a
// file, so any front end (the command line, an editor, a browser build) can call it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/keyword_case.h"

namespace velt {

/// Where labels and line numbers that begin a line stand.
enum class LabelPlacement {
  as_written,  ///< in the first column where written there, else at their statement's level
  left,        ///< all in the first column
  block,       ///< all at their statement's level
};

/// Where the lines after a continuation mark stand.
enum class ContinuationPlacement {
  keep,    ///< moved by as many columns as their statement's first line moved
  indent,  ///< one level deeper than their statement
};

/// The most blanks a level may be indented by.
inline constexpr int largest_indent = 16;

/// Whether the blanks between a line's tokens stay as written or are laid out.
enum class Spacing : std::uint8_t { keep, normal };

/// How the layout is drawn.
struct FormatOptions {
  /// Blanks per level, 0 to largest_indent; a value outside is taken as 0 or largest_indent.
  int indent = 2;
  bool tabs = false;             ///< one tab per level instead of `indent` blanks
  bool separators = false;       ///< comment lines of dashes around SUB and FUNCTION headers
  bool flat_procedures = false;  ///< bodies of SUB, FUNCTION and multi-line DEF FN not indented
  LabelPlacement labels = LabelPlacement::as_written;
  ContinuationPlacement continuation = ContinuationPlacement::keep;
  KeywordCase keyword_case = KeywordCase::keep;  ///< how keywords are spelled inside lines
  Spacing spacing = Spacing::keep;               ///< the blanks between tokens inside lines
};

/// What kind of structure problem a warning tells of.
enum class WarningKind : std::uint8_t {
  unopened,         ///< a middle or closing keyword without its block: "NEXT without FOR"
  closes_inner,     ///< a keyword that closes blocks inside its own: "END IF closes the FOR ..."
  other_variable,   ///< a NEXT of another variable than its FOR's
  unclosed,         ///< a block never closed, warned about at its opening keyword
  other_procedure,  ///< END SUB closing a FUNCTION, or END FUNCTION a SUB
};

/// A structure problem of the program, such as "NEXT without FOR".
struct FormatWarning {
  std::size_t line = 0;  ///< 1-based input line the problem is at
  std::string message;   ///< the text that follows "FILE:LINE: "
  WarningKind kind = WarningKind::unopened;
  std::size_t column = 0;  ///< 0-based byte column, in its line, of the keyword it is about

  friend bool operator==(const FormatWarning&, const FormatWarning&) = default;
};

/// Something the layout did that the user may want to know of, and no problem of the program:
/// a statement too long to lay out whole.
struct FormatNote {
  std::size_t line = 0;  ///< 1-based input line it is about
  std::string message;   ///< the text that follows "FILE:LINE: note: "

  friend bool operator==(const FormatNote&, const FormatNote&) = default;
};

/// A change of the layout to the input's lines: lines `first` to `first + count - 1` (counted
/// from 1, as split_lines gives them) become `lines`, each with its line end. With `count` 0,
/// `lines` are inserted before line `first`. Edits come in line order and do not overlap; a
/// replacement holds as many lines as it replaces, but for the removal of a last line of
/// blanks (whose `lines` are at most the byte order marks before it).
struct LineEdit {
  std::size_t first = 1;
  std::size_t count = 0;
  std::string lines;

  friend bool operator==(const LineEdit&, const LineEdit&) = default;
};

struct FormatResult {
  std::string text;                     ///< the formatted bytes
  std::vector<FormatWarning> warnings;  ///< in line order; each problem is reported once
  std::vector<FormatNote> notes;        ///< in line order; no problem of the program
  bool binary = false;  ///< the input holds a NUL byte: `text` is the input, nothing else is set
  /// For each output line, the 1-based input line it came from, or 0 for an inserted separator
  /// line. Lines map in order, so a caller can build a diff from this without a diff algorithm.
  /// Every input line has its output line but one: blanks and tabs alone on the last line,
  /// with no line end after them, become nothing. Byte order marks at the start belong to no
  /// line.
  std::vector<std::size_t> origin;
  /// From format_source_with_edits and format_lines: the changes that turn the input into
  /// `text`, by lines.
  std::vector<LineEdit> edits;
};

/// Lays out `text`, a QuickBASIC program, by its blocks: only the blanks and tabs at the start
/// and end of each line change (and with `options.keyword_case` the letter case of keywords),
/// and with `options.separators` separator lines are added or re-drawn. Comment lines before a
/// middle or closing keyword (ELSE, CASE, NEXT, END IF, ...) written at or left of its column stand
/// at its level. A NEXT of another variable than its FOR's is warned about. Lines end at LF; each
/// keeps its own line end (CR LF, LF, or none at the end of the text), and a CR not followed by LF
/// is a byte of its line. A byte order mark at the start stays at the start of the output (before
/// an inserted separator, if line 1 is a header); blanks and tabs before or after it count as line
/// 1's leading blanks. Formatting the result again with the same options gives the same bytes.
///
/// A fragment keeps its base level: when every line that begins a statement (but for continued
/// lines, labelled ones, comment and blank lines and raw ones) stands right of column 0, two or
/// more of them, one at the outermost level, the least of their indentations, as written, begins
/// every line laid out at a level and every separator; labels the labels option puts in the first
/// column stay there.
///
/// Never fails: a program with structure errors is laid out as well as it can be, and each error
/// is described in `warnings`. A text holding a NUL byte is no program: it comes back unchanged
/// with `binary` set and no warnings or origins.
FormatResult format_source(std::string_view text, const FormatOptions& options);

/// The base level format_source reads from `text`: the blanks and tabs, as written, that begin
/// each line it lays out at a level; empty where there is none.
std::string base_level(std::string_view text, const FormatOptions& options);

/// As format_source, and `edits` too: for a caller that holds both texts.
FormatResult format_source_with_edits(std::string_view text, const FormatOptions& options);

/// The lines of `text`, each with its own line end (an LF, with the CR before it); the last may
/// have none.
std::vector<std::string_view> split_lines(std::string_view text);

/// Input lines `first` to `last`, counted from 1, both included.
struct LineRange {
  std::size_t first = 1;
  std::size_t last = 0;
  bool holds(std::size_t line) const { return line >= first && line <= last; }
};

/// Lays out only the lines of `text` that lie in one of `ranges`: each such line comes out
/// exactly as format_source lays it out in the whole text (a continued statement or a comment
/// cut by a range's edge is no exception), and every other line as it is, byte for byte. An
/// inserted separator line comes with the header it stands by. `origin` maps the lines as
/// format_source's does; warnings are those of the whole text.
FormatResult format_lines(std::string_view text, const FormatOptions& options,
                          std::span<const LineRange> ranges);

/// Lays out a program that arrives a piece at a time, exactly as format_source lays out the
/// whole text, so that a caller can read, format and write a file of any size in pieces of a
/// bounded size, reusing its buffers. The pieces may be cut anywhere, even inside a line end.
///
/// But for one thing: the base level is read from the first base_code_lines_read code lines
/// (statements, not comment or blank lines), which a second run finds again whatever their
/// layout, and not from the whole text; from fewer where they take more than base_bytes_read
/// bytes. A statement after them that stands left of the base is laid out from the base as the
/// others are. Until the base is known nothing is written: a text that has a statement in column
/// 0 shows it at once, mostly in its first lines.
class SourceFormatter {
 public:
  /// How far the base level of a text fed in pieces is read.
  static constexpr std::size_t base_code_lines_read = 10000;
  static constexpr std::size_t base_bytes_read = std::size_t{4} << 20;

  /// Runs task(0) to task(count - 1), on as many threads as it has, and returns when all have
  /// run.
  using TaskRunner =
      std::function<void(std::size_t count, const std::function<void(std::size_t)>& task)>;

  /// With `keep_origin`, origin() maps the output lines as FormatResult::origin does (it costs
  /// a number per line: only a diff needs it). With `runner`, the lines of each piece are read
  /// in parts at once, on the runner's threads (the formatter starts none), and laid out while
  /// the next piece's are read: a piece's layout is appended by the next feed() or by finish(),
  /// and the piece must stay as it is until then. The layout is the same either way.
  /// With `keep_edits`, take_edits() gives the changes of the lines laid out so far.
  explicit SourceFormatter(const FormatOptions& options, bool keep_origin = false,
                           TaskRunner runner = {}, bool keep_edits = false);
  ~SourceFormatter();
  SourceFormatter(const SourceFormatter&) = delete;
  SourceFormatter& operator=(const SourceFormatter&) = delete;

  /// Takes `piece`, the next bytes of the text, and appends to `out` the layout of the lines
  /// it completes (without a runner; with one, of the lines the piece before completed). What
  /// cannot be written yet stays inside, copied: a line without its line feed, the lines of a
  /// continued statement, and comment and blank lines (a few thousand at most) until the next
  /// code line shows where they stand and whether a separator among them is re-drawn. Once the
  /// text holds a NUL byte, nothing more is appended.
  void feed(std::string_view piece, std::string& out);
  /// Ends the text: appends what was held back, and warns about the blocks left open. Call it
  /// once, after the last piece.
  void finish(std::string& out);
  /// Reads the base level from the whole text, as format_source does: for a caller whose first
  /// piece holds all of it. Call it before the first feed().
  void read_base_from_whole_text();

  /// Takes the layout appended to the `out` of feed() or finish() so far, and may empty it.
  using ChunkSink = std::function<void(std::string& out)>;
  /// The most bytes of layout hand_over_chunks lets `out` gain by default between two chunks.
  static constexpr std::size_t chunk_size = std::size_t{1} << 20;
  /// From now on, feed() and finish() hand `out` to `sink`, at the end of a line, whenever the
  /// layout appended to it passes `bound` bytes or about the piece's size, whichever is less,
  /// and return what is left of it: indentation can make a piece's layout hundreds of times
  /// its size, and this way it is held a chunk at a time. With a runner, the sink may be
  /// called on the runner's threads, one call at a time.
  void hand_over_chunks(ChunkSink sink, std::size_t bound = chunk_size);

  /// Whether a piece held a NUL byte: the text is no program, and what was appended is no
  /// layout of it (format_source gives such a text back unchanged).
  bool binary() const;
  /// After finish(): the warnings, in line order, as FormatResult::warnings.
  const std::vector<FormatWarning>& warnings() const;
  std::vector<FormatWarning> take_warnings();
  /// The notes, in line order, as FormatResult::notes; those of a line come once it is laid out.
  const std::vector<FormatNote>& notes() const;
  std::vector<FormatNote> take_notes();
  /// With `keep_origin`: the origins of the output lines appended so far; empty otherwise.
  const std::vector<std::size_t>& origin() const;
  std::vector<std::size_t> take_origin();
  /// With `keep_edits`: the edits (as FormatResult::edits) of the output appended since the
  /// last call; the edits of all calls together turn the text into its layout.
  std::vector<LineEdit> take_edits();

 private:
  class Layout;
  std::unique_ptr<Layout> layout_;
};

}  // namespace velt
