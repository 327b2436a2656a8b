/*
 * Builds random BASIC test programs, some with the exact text that laying them out must give,
 * others with no promise of structure. `generated_program` runs one `ProgramWriter`, whose
 * `program` goes down through `procedure`, `body`, `block` and `statement` to `lines`, which
 * appends to `input_` and `expected_` side by side. Comments and blank lines enter `input_` at
 * once but wait in `comments_`, because their indentation in `expected_` depends on the next code
 * line. Code that appends to `expected_` directly must therefore flush them first. The writer
 * draws its choices from one `random_`, so an added or moved draw changes the rest of a seed's
 * program.
 */
#include "testing/program_generator.h"

#include <algorithm>
#include <random>
#include <string_view>

namespace velt {
namespace {

/// Writes a random program that is right in structure, together with the layout the rules give
/// it: each line is written once as a careless editor may have left it (any blanks and tabs
/// around it, CR LF or LF) and once as it must come out.
class ProgramWriter {
 public:
  ProgramWriter(unsigned seed, const FormatOptions& options) : random_(seed), options_(options) {}

  void program() {
    const int procedures = pick(1, 4);
    for (int i = 0; i < procedures; ++i) {
      body(0, 3);
      procedure();
    }
    body(0, 2);
    // Comments at the very end have no code line after them to push them out; without this flush
    // they would stand in `input_` but be missing from `expected_`. `Kind::code` leaves each at
    // its own level.
    write_comments_before(Kind::code, 0, 0);
  }
  const std::string& input() const { return input_; }
  const std::string& expected() const { return expected_; }

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool chance(int percent) { return pick(1, 100) <= percent; }

  std::string careless_blanks() {
    // The empty string is listed twice, so two draws in seven give no blanks. The range of `pick`
    // below must follow the number of entries.
    static const char* const blanks[] = {"", "", " ", "  ", "\t", " \t ", "        "};
    return blanks[pick(0, 6)];
  }
  std::string_view line_end() { return chance(70) ? "\r\n" : "\n"; }
  // With tabs the indent width plays no part: level 2 is two tabs, whatever `indent` says. Without
  // them level 2 at indent 3 is six spaces, and indent 0 puts every level at the margin.
  std::string indentation(int level) const {
    return options_.tabs ? std::string(static_cast<std::size_t>(level), '\t')
                         : std::string(static_cast<std::size_t>(level * options_.indent), ' ');
  }
  // Tab stops stand at every eighth column, so " \t " runs through columns 1, 8 and 9.
  static std::size_t column_of(std::string_view blanks) {
    std::size_t column = 0;
    for (const char byte : blanks) column = byte == '\t' ? (column / 8 + 1) * 8 : column + 1;
    return column;
  }

  /// What a line is to the rules: a comment or blank line waits for the code line after it,
  /// and stands at that line's level where that is a closing keyword left of it.
  enum class Kind { code, comment, labelled, closer };
  // Blank lines are kept here too, with a text that is just their line end.
  struct Comment {
    std::size_t column;  ///< as written
    int level;           ///< of its body
    std::string text;    ///< with its line end
  };

  // Only a label's level depends on the options. With `as_written`, a label the input has at
  // column 0 stays there, and one with any blank before it goes to the level of its body.
  int first_line_level(int level, Kind kind, std::string_view blanks) const {
    if (kind != Kind::labelled) return level;
    switch (options_.labels) {
      case LabelPlacement::as_written: return blanks.empty() ? 0 : level;
      case LabelPlacement::left: return 0;
      case LabelPlacement::block: return level;
    }
    return level;
  }
  /// The comments waiting, before a line of `kind` at `level` written at `column`.
  void write_comments_before(Kind kind, int level, std::size_t column) {
    for (const Comment& comment : comments_) {
      // Say a comment in a body at level 1 was written at column 2 and the NEXT after it, at level
      // 0, at column 8: the comment comes out at level 0 with the NEXT. Written at column 9, right
      // of the NEXT, it keeps level 1. Each comment is judged alone, by its own column.
      const bool leads = kind == Kind::closer && level < comment.level && comment.column <= column;
      // A text that starts with its line end is a blank line, which must come out with no
      // indentation at all.
      if (comment.text.front() != '\r' && comment.text.front() != '\n') {
        expected_ += indentation(leads ? level : comment.level);
      }
      expected_ += comment.text;
    }
    comments_.clear();
  }
  /// A line at `level` and its continued lines; `end` for its line end, or a random one.
  void lines(int level, const std::vector<std::string>& parts, Kind kind = Kind::code,
             std::string_view end_of_first = {}) {
    std::size_t first_column = 0;
    std::string first_indentation;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      // The line end goes to both texts, so it must be drawn once and kept; `end_of_first`
      // overrides it for the first part only.
      const std::string_view end = i == 0 && !end_of_first.empty() ? end_of_first : line_end();
      const std::string blanks = careless_blanks();
      // The blanks after the text go to `input_` alone: the expected line ends right after its
      // last byte.
      input_ += blanks + parts[i] + careless_blanks();
      input_ += end;
      // A comment is a single part and leaves here, before anything reaches `expected_`;
      // `write_comments_before` adds it later.
      if (i == 0 && kind == Kind::comment) {
        comments_.push_back({column_of(blanks), level, parts[i] + std::string(end)});
        return;
      }
      if (i == 0) {
        // The waiting comments come earlier in the input, so they have to be written before this
        // line's indentation.
        write_comments_before(kind, level, column_of(blanks));
        first_column = column_of(blanks);
        first_indentation = indentation(first_line_level(level, kind, blanks));
        expected_ += first_indentation;
      } else if (options_.continuation == ContinuationPlacement::indent) {
        // One level deeper than the statement's own level, even where a label placement moved the
        // first line elsewhere.
        expected_ += indentation(level + 1);
      } else {
        // Moved as far as the first line moved, after its indentation where it stays right of it.
        const std::size_t moved_to = column_of(first_indentation);
        // For a first line moved from column 2 to 4, a continued line at column 8 goes to 8 + 4 -
        // 2 = 10. For a first line moved from 8 to 4, one at column 0 would land at -4; `max`
        // stops it at 0, where the unsigned subtraction would otherwise wrap.
        const std::size_t column =
            std::max(column_of(blanks) + moved_to, first_column) - first_column;
        // Repeating the first line's indentation keeps its tabs, and only the rest is filled with
        // spaces: column 10 after an indentation of 4 is that indentation and six spaces. Left of
        // it there is nothing to repeat, so the column is all spaces.
        expected_ += column >= moved_to ? first_indentation + std::string(column - moved_to, ' ')
                                        : std::string(column, ' ');
      }
      expected_ += parts[i];
      expected_ += end;
    }
  }
  void line(int level, const std::string& text, Kind kind = Kind::code) {
    lines(level, {text}, kind);
  }
  /// A separator as an earlier run left it, or none yet: then it takes the header's line end.
  /// One longer than it would be drawn is kept.
  void separator(std::size_t width, std::string_view header_end) {
    // Comments before the procedure stay above its first separator. At the second call the header
    // line has already flushed them, and nothing is waiting.
    write_comments_before(Kind::code, 0, 0);
    std::string_view end = header_end;
    // The apostrophe takes one column, so the separator is as wide as its header: "SUB Work7 (A,
    // B)" has 16 characters and gets 15 dashes. `width` must be at least 1, or this wraps.
    std::size_t dashes = width - 1;
    if (chance(50)) {
      // A separator that is already there keeps its own line end, which may differ from the
      // header's.
      end = line_end();
      const auto written = static_cast<std::size_t>(pick(1, 30));
      input_ += careless_blanks() + separator_of(written);
      input_ += end;
      // Against 15 dashes to draw, a written separator of 5 grows to 15 and one of 20 stays at 20.
      dashes = std::max(dashes, written);
    }
    expected_ += separator_of(dashes);
    expected_ += end;
  }

  std::string name() {
    // Many of these begin with a block keyword, such as NEXTITEM, DOUBLE, ENDX and Do.It, so a
    // layout that matches keywords by prefix would open or close blocks here and miss `expected_`.
    static const char* const names[] = {"Total",    "FORMAT$", "ENDX",  "DOUBLE", "NEXTITEM",
                                        "SUBTOTAL", "I",       "Do.It", "Case%",  "Loops&"};
    return names[pick(0, 9)];
  }

  // Every choice must leave the block level as it was, since `body` goes on at the same level.
  // Several only look like block lines: keywords inside a comment or a string, an IF with its
  // statement on the same line, a FOR closed on its own line, EXIT FOR, and a comment whose final
  // underscore continues nothing.
  void statement(int level) {
    switch (pick(0, 10)) {
      case 0: line(level, "' note: NEXT " + name(), Kind::comment); break;
      case 1: line(level, "PRINT \"FOR: NEXT\"; " + name()); break;
      case 2: line(level, "IF " + name() + " THEN PRINT 1 ELSE PRINT 2"); break;
      case 3: line(level, "IF DONE THEN NEXT I"); break;
      case 4: line(level, "FOR K = 1 TO 3: PRINT K: NEXT"); break;
      case 5: lines(level, {"PRINT " + name() + "; _", name()}); break;
      case 6:
        lines(level, {"Retry" + std::to_string(pick(1, 99)) + ": PRINT"}, Kind::labelled);
        break;
      case 7: line(level, "EXIT FOR: END"); break;
      case 8: line(level, "X = 1 ' _"); break;
      case 9: line(level, "", Kind::comment); break;
      default: line(level, name() + " = " + name() + " + 1"); break;
    }
  }

  // Writes at least one item, so no block is empty, though its body may be only comments or blank
  // lines. `depth` falls by one with each nested block and at 0 leaves only statements, which
  // bounds the recursion.
  void body(int level, int depth) {
    const int count = pick(1, 4);
    for (int i = 0; i < count; ++i) {
      if (depth == 0 || chance(40)) {
        statement(level);
      } else {
        block(level, depth - 1);
      }
    }
  }

  void block(int level, int depth) {
    switch (pick(0, 6)) {
      case 0:
        line(level, "FOR " + name() + " = 1 TO 9");
        body(level + 1, depth);
        line(level, "NEXT", Kind::closer);
        break;
      case 1:
        line(level, chance(50) ? "DO WHILE X < 3" : "DO");
        body(level + 1, depth);
        line(level, chance(50) ? "LOOP UNTIL X" : "LOOP", Kind::closer);
        break;
      case 2:
        line(level, "WHILE NOT EOF(1)");
        body(level + 1, depth);
        line(level, "WEND", Kind::closer);
        break;
      case 3:
        // The THEN that opens the block is on the continued line and has a comment after it, so
        // the line can be known as a block IF only when both parts are read as one.
        lines(level, {"IF A > 1 AND _", "B < 2 THEN ' both"});
        body(level + 1, depth);
        if (chance(50)) {
          line(level, "ELSEIF C THEN", Kind::closer);
          body(level + 1, depth);
        }
        line(level, "ELSE", Kind::closer);
        body(level + 1, depth);
        line(level, chance(80) ? "END IF" : "ENDIF", Kind::closer);
        break;
      case 4: {
        line(level, "SELECT CASE " + name());
        const int cases = pick(1, 3);
        for (int i = 0; i < cases; ++i) {
          // CASE stands one level inside SELECT and its body two. It counts as a closer, so a
          // comment ending the previous case can move out to it. With two cases the lines are
          // "CASE 0" and "CASE ELSE".
          line(level + 1, i + 1 == cases ? "CASE ELSE" : "CASE " + std::to_string(i), Kind::closer);
          body(level + 2, depth);
        }
        line(level, "END SELECT", Kind::closer);
        break;
      }
      case 5:
        // Two blocks open; the closing line stands at the level its first statement leaves.
        line(level, "FOR I = 1 TO 2: IF I THEN");
        // FOR and IF each add a level. END IF takes one back before the line is placed, so it
        // stands at `level + 1`, and its NEXT then returns to `level` for what follows.
        body(level + 2, depth);
        line(level + 1, "END IF: NEXT", Kind::closer);
        break;
      default:
        line(level, "'$FORMAT:OFF", Kind::comment);
        // The lines below bypass `lines`, so the OFF comment has to be flushed here, or it would
        // come out after them.
        write_comments_before(Kind::code, level, 0);
        for (int i = 0; i < 2; ++i) {
          // Drawn once and added to both texts unchanged, blanks included, since formatting is off
          // between the two comments.
          const std::string raw = careless_blanks() + "FOR J = 1 TO 2: NEXT " + careless_blanks();
          const std::string_view end = line_end();
          input_ += raw;
          input_ += end;
          expected_ += raw;
          expected_ += end;
        }
        line(level, "'$FORMAT:ON", Kind::comment);
        break;
    }
  }

  void procedure() {
    const bool sub = chance(50);
    const std::string header = sub ? "SUB Work" + std::to_string(pick(1, 999)) + " (A, B)"
                                   : "FUNCTION Value% (N AS INTEGER) STATIC";
    // Drawn ahead of the header, because the separator above it is written first and may need the
    // same line end.
    const std::string_view header_end = line_end();
    if (options_.separators) separator(header.size(), header_end);
    lines(0, {header}, Kind::code, header_end);
    if (options_.separators) separator(header.size(), header_end);
    // Flat procedures have their bodies at level 0, level with SUB and END SUB.
    body(options_.flat_procedures ? 0 : 1, 3);
    line(0, sub ? "END SUB" : "END FUNCTION", Kind::closer);
  }

  std::mt19937 random_;
  FormatOptions options_;
  std::vector<Comment> comments_;  ///< read, waiting for the next code line
  std::string input_;
  std::string expected_;
};

}  // namespace

// The options shape the input as well as the result: with separators on, extra random choices are
// made, so one seed can give different programs for different sets.
GeneratedProgram generated_program(unsigned seed, const FormatOptions& options) {
  ProgramWriter writer(seed, options);
  writer.program();
  return {writer.input(), writer.expected()};
}

std::string token_soup(unsigned seed) {
  static const char* const pieces[] = {"FOR I = 1 TO 2",
                                       "NEXT",
                                       "NEXT I, J",
                                       "IF X THEN",
                                       "IF X THEN PRINT",
                                       "ELSE",
                                       "ELSEIF Y THEN",
                                       "END IF",
                                       "DO",
                                       "LOOP",
                                       "WHILE 1",
                                       "WEND",
                                       "SELECT CASE X",
                                       "CASE 1",
                                       "END SELECT",
                                       "SUB A",
                                       "END SUB",
                                       "FUNCTION F",
                                       "END FUNCTION",
                                       "DEF FNA",
                                       "END DEF",
                                       "TYPE T",
                                       "END TYPE",
                                       "DECLARE LIBRARY",
                                       "END DECLARE",
                                       "$IF A THEN",
                                       "$ELSE",
                                       "$END IF",
                                       "'$FORMAT:OFF",
                                       "'$FORMAT:ON",
                                       "'---",
                                       "'-",
                                       "\"open  ",
                                       "\"closed\"",
                                       " _",
                                       "_",
                                       ":",
                                       " ",
                                       "\t",
                                       "\r",
                                       "Label:",
                                       "10 ",
                                       "REM x",
                                       "' c",
                                       "\xEF\xBB\xBF",
                                       "\x1A",
                                       "END",
                                       "PRINT"};
  std::mt19937 random(seed);
  // The bounds are inclusive, hence the - 1. They follow the list, but a piece added to it changes
  // the text of existing seeds.
  std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
  std::string text;
  const int lines = std::uniform_int_distribution<int>(0, 40)(random);
  for (int i = 0; i < lines; ++i) {
    const int count = std::uniform_int_distribution<int>(0, 3)(random);
    // Pieces are joined with nothing between them, so "NEXT" and "PRINT" can meet as NEXTPRINT; a
    // line with no pieces is blank.
    for (int j = 0; j < count; ++j) text += pieces[piece(random)];
    const int end = std::uniform_int_distribution<int>(0, 2)(random);
    text += end == 0 ? "\r\n" : end == 1 ? "\n" : "  \n";
  }
  // Half the texts end in a piece with no line end after it. With no lines and no such piece the
  // text is empty.
  if (std::uniform_int_distribution<int>(0, 1)(random) == 0) text += pieces[piece(random)];
  return text;
}

// Gives 4 * 2 * 2 * 2 * 3 * 2 = 192 sets, the continuation placement changing fastest. The order
// matters to whoever picks a set by seed: seed 200 takes set 8, with indent 0, flat procedures and
// labels at the left. Reordering the loops pairs seeds with other options.
std::vector<FormatOptions> every_option_set() {
  std::vector<FormatOptions> sets;
  for (const int indent : {0, 2, 3, 16}) {
    for (const bool tabs : {false, true}) {
      for (const bool separators : {false, true}) {
        for (const bool flat : {false, true}) {
          for (const LabelPlacement labels :
               {LabelPlacement::as_written, LabelPlacement::left, LabelPlacement::block}) {
            for (const ContinuationPlacement continuation :
                 {ContinuationPlacement::keep, ContinuationPlacement::indent}) {
              FormatOptions options;
              options.indent = indent;
              options.tabs = tabs;
              options.separators = separators;
              options.flat_procedures = flat;
              options.labels = labels;
              options.continuation = continuation;
              sets.push_back(options);
            }
          }
        }
      }
    }
  }
  return sets;
}

// Gives `dashes + 1` characters; with 0 dashes, a lone apostrophe.
std::string separator_of(std::size_t dashes) {
  std::string line = "'";
  line.append(dashes, '-');
  return line;
}

}  // namespace velt
