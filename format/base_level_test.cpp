// Fragments, such as the lines of a SUB body kept in a file of their own to be included there:
// their statements all stand right of column 0, and the least indentation is kept as their base.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "format/base_level.h"
#include "format/format_source.h"
#include "testing/format_options.h"
#include "testing/layout_check.h"
#include "testing/program_generator.h"

namespace velt {
namespace {

struct Fragment {
  const char* name;
  std::string input;
  std::string output;
  FormatOptions options = {};
};

void PrintTo(const Fragment& fragment, std::ostream* out) { *out << fragment.name; }

class Fragments : public testing::TestWithParam<Fragment> {};

TEST_P(Fragments, KeepTheirBaseAndASecondRunReadsItAgain) {
  const Fragment& row = GetParam();
  const FormatResult result = format_source(row.input, row.options);
  EXPECT_EQ(result.text, row.output);
  EXPECT_EQ(format_source(result.text, row.options).text, result.text);
  EXPECT_EQ(change_beyond_layout(row.input, result, row.options), "");
}

const std::string bom = "\xEF\xBB\xBF";

INSTANTIATE_TEST_SUITE_P(
    Base, Fragments,
    testing::Values(
        Fragment{"BlocksNestFromTheBase", "    x = 1\n    IF x THEN\n    y = 2\n        END IF\n",
                 "    x = 1\n    IF x THEN\n      y = 2\n    END IF\n"},
        Fragment{"TheLeastIndentationIsTheBase",
                 "        IF a THEN\n    b = 1\n        END IF\n        c = 2\n",
                 "    IF a THEN\n      b = 1\n    END IF\n    c = 2\n"},
        Fragment{"ATabStaysATab", "\tx = 1\n\tDO\n\t\tPRINT\n\tLOOP\n",
                 "\tx = 1\n\tDO\n\t    PRINT\n\tLOOP\n", indented(4)},
        Fragment{"BlanksStayBlanksUnderTabs", "    x = 1\n    DO\n    PRINT\n    LOOP\n",
                 "    x = 1\n    DO\n    \tPRINT\n    LOOP\n", with_tabs()},
        Fragment{"TheBytesOfTheFirstLineThatReachesIt", "\tx = 1\n        y = 2\n  \tz = 3\n",
                 "\tx = 1\n\ty = 2\n\tz = 3\n"},
        Fragment{"NoIndentStepLeavesEveryLineAtTheBase", "  FOR i = 1 TO 2\n    PRINT i\n  NEXT\n",
                 "  FOR i = 1 TO 2\n  PRINT i\n  NEXT\n", indented(0)},
        Fragment{"AByteOrderMarkStaysFirst", bom + "    x = 1\n    IF x THEN y = 2\n",
                 bom + "    x = 1\n    IF x THEN y = 2\n"},
        // Continued lines move with their first line, or stand a level deeper.
        Fragment{"ContinuedLinesKeepTheirPlace",
                 "    PRINT 1\n    IF a THEN\n    t$ = s$ + _\n      \"c\"\n    END IF\n",
                 "    PRINT 1\n    IF a THEN\n      t$ = s$ + _\n        \"c\"\n    END IF\n"},
        Fragment{"ContinuedLinesOneLevelDeeper",
                 "    PRINT 1\n    IF a THEN\n    t$ = s$ + _\n      \"c\"\n    END IF\n",
                 "    PRINT 1\n    IF a THEN\n      t$ = s$ + _\n        \"c\"\n    END IF\n",
                 with_continuation(ContinuationPlacement::indent)},
        Fragment{"AContinuedLineLeftOfTheBaseCountsForNothing",
                 "    PRINT 1, _\n  2\n    PRINT 3\n", "    PRINT 1, _\n  2\n    PRINT 3\n"},
        Fragment{"ContinuedLinesOverTabs", "  x = 1\n  DO\n  PRINT 1, _\n        2\n  LOOP\n",
                 "  x = 1\n  DO\n  \tPRINT 1, _\n  \t      2\n  LOOP\n", with_tabs()},
        // Labels in the first column stay there, apart from the base.
        Fragment{"LabelsInTheFirstColumnStayThere",
                 "    x = 1\nAgain:\n    x = x + 1\n10 PRINT x, _\n  x\n  More: IF x < 3 THEN GOTO "
                 "Again\n",
                 "    x = 1\nAgain:\n    x = x + 1\n10 PRINT x, _\n  x\n    More: IF x < 3 THEN "
                 "GOTO Again\n"},
        Fragment{"LabelsToTheLeft", "    x = 1\n  Again: x = x + 1\n    IF x < 3 THEN GOTO Again\n",
                 "    x = 1\nAgain: x = x + 1\n    IF x < 3 THEN GOTO Again\n",
                 with_labels(LabelPlacement::left)},
        Fragment{"LabelsAtTheirBlock",
                 "    DO\n    x = 1\nAgain: x = x + 1\n    LOOP\n    GOTO Again\n",
                 "    DO\n      x = 1\n      Again: x = x + 1\n    LOOP\n    GOTO Again\n",
                 with_labels(LabelPlacement::block)},
        // Comments and raw lines count for nothing, and comments stand at their level.
        Fragment{"CommentsStandAtTheBase", "' from SUB Main\n    x = 1\n  ' why\n    y = 2\n",
                 "    ' from SUB Main\n    x = 1\n    ' why\n    y = 2\n"},
        Fragment{"LinesWithFormattingOffCountForNothing",
                 "'$FORMAT:OFF\nx=1\n'$FORMAT:ON\n    a = 1\n    b = 2\n",
                 "    '$FORMAT:OFF\nx=1\n    '$FORMAT:ON\n    a = 1\n    b = 2\n"},
        // Separators are drawn at the base; flat procedures stay flat over it.
        Fragment{"SeparatorsAtTheBase", "    x = 1\n    SUB Inner\n    y = 1\n    END SUB\n",
                 "    x = 1\n    '--------\n    SUB Inner\n    '--------\n      y = 1\n    END "
                 "SUB\n",
                 with_separators()},
        Fragment{"FlatProceduresOverTheBase", "    SUB Inner\n    y = 1\n    END SUB\n",
                 "    SUB Inner\n    y = 1\n    END SUB\n", with_flat_procedures()},
        Fragment{"IndentedProceduresOverTheBase", "    SUB Inner\n    y = 1\n    END SUB\n",
                 "    SUB Inner\n      y = 1\n    END SUB\n"},
        // Where no base shows, the program is laid out from column 0, as ever.
        Fragment{"AStatementInColumn0", "    x = 1\ny = 2\n  z = 3\n", "x = 1\ny = 2\nz = 3\n"},
        Fragment{"OneStatementAlone", "   ' a note\n    x = 1\n", "' a note\nx = 1\n"},
        Fragment{"NoStatementAtTheOutermostLevel",
                 "10 FOR i = 1 TO 2\n    PRINT i\n    PRINT i\n20 NEXT\n",
                 "10 FOR i = 1 TO 2\n  PRINT i\n  PRINT i\n20 NEXT\n"}),
    [](const testing::TestParamInfo<Fragment>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// A text fed in pieces.

/// What a SourceFormatter makes of `text` fed in pieces of `size` bytes, each in a buffer that
/// the one after the next overwrites.
std::string formatted_in_pieces(std::string_view text, const FormatOptions& options,
                                std::size_t size, const SourceFormatter::TaskRunner& runner = {}) {
  SourceFormatter formatter(options, false, runner);
  std::string pieces[2];
  std::string out;
  std::string layout;
  std::size_t turn = 0;
  for (std::size_t at = 0; at < text.size(); at += size) {
    pieces[turn].assign(text.substr(at, size));
    formatter.feed(pieces[turn], out);
    turn ^= 1;
    pieces[turn].assign(size, '?');
    layout += out;
    out.clear();
  }
  formatter.finish(out);
  return layout + out;
}

void run_backwards(std::size_t count, const std::function<void(std::size_t)>& task) {
  for (std::size_t i = count; i-- > 0;) task(i);
}

TEST(FragmentsInPieces, ComeOutAsTheWholeTextDoes) {
  const std::string fragment =
      bom + "  ' included in SUB Main\r\n    x = 1\r\n    FOR i = 1 TO 3\r\n    PRINT i, _\r\n" +
      "      i * 2\r\n10  NEXT\r\n    '$FORMAT:OFF\r\nraw\r\n    '$FORMAT:ON\r\n    y = 2";
  for (const FormatOptions& options : {FormatOptions{}, with_tabs(), with_separators()}) {
    const std::string whole = format_source(fragment, options).text;
    ASSERT_NE(whole.find("\r\n    FOR i = 1 TO 3\r\n"), std::string::npos) << whole;
    for (const std::size_t size : {1, 2, 5, 17, 64, 4096}) {
      EXPECT_EQ(formatted_in_pieces(fragment, options, size), whole) << size;
      EXPECT_EQ(formatted_in_pieces(fragment, options, size, run_backwards), whole) << size;
    }
  }
}

/// `count` statements at `blanks`, and `tail` after them.
std::string statements_at(std::size_t blanks, std::size_t count, const std::string& tail) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += std::string(blanks, ' ') + "PRINT\n";
  return text + tail;
}

TEST(FragmentsInPieces, ReadTheBaseFromTheirFirstCodeLines) {
  // The statement left of the others comes after the code lines the base is read from.
  const std::size_t read = SourceFormatter::base_code_lines_read;
  const std::string text = statements_at(4, read, "  DO\n  x = 1\n  LOOP\n");
  const std::string streamed = formatted_in_pieces(text, {}, 64 * 1024);
  EXPECT_EQ(streamed, statements_at(4, read, "    DO\n      x = 1\n    LOOP\n"));
  EXPECT_EQ(formatted_in_pieces(streamed, {}, 1000, run_backwards), streamed);
  // Whole, the text shows its least indentation.
  EXPECT_EQ(format_source(text, {}).text, statements_at(2, read, "  DO\n    x = 1\n  LOOP\n"));
  // One code line fewer, and the streamed text reads it too.
  const std::string shorter = statements_at(4, read - 1, "  DO\n  x = 1\n  LOOP\n");
  EXPECT_EQ(formatted_in_pieces(shorter, {}, 64 * 1024), format_source(shorter, {}).text);
}

TEST(FragmentsInPieces, ReadTheBaseFromTheirFirstBytesAtMost) {
  // Comment lines past the bytes the base is read from: the statements after them are laid
  // out from column 0 when streamed, which a second run keeps.
  const std::string comment = "' " + std::string(1000, '=') + "\n";
  std::string text;
  while (text.size() <= SourceFormatter::base_bytes_read) text += comment;
  const std::string streamed = formatted_in_pieces(text + "    x = 1\n    y = 2\n", {}, 256 * 1024);
  EXPECT_EQ(streamed, text + "x = 1\ny = 2\n");
  EXPECT_EQ(formatted_in_pieces(streamed, {}, 256 * 1024), streamed);
}

TEST(FragmentsInPieces, HandTheirHeldLinesOverInChunks) {
  const std::string text = statements_at(4, 300, "    DO\n    x = 1\n    LOOP\n");
  SourceFormatter formatter({}, false, run_backwards);
  std::string layout;
  formatter.hand_over_chunks(
      [&layout](std::string& chunk) {
        EXPECT_TRUE(chunk.empty() || chunk.back() == '\n');
        EXPECT_LE(chunk.size(), 200u);
        layout += chunk;
        chunk.clear();
      },
      100);
  std::string pieces[2];
  std::string out;
  for (std::size_t at = 0, turn = 0; at < text.size(); at += 500, turn ^= 1) {
    pieces[turn].assign(text.substr(at, 500));
    formatter.feed(pieces[turn], out);
    layout += out;
    out.clear();
  }
  formatter.finish(out);
  EXPECT_EQ(layout + out, format_source(text, {}).text);
}

TEST(FragmentsInPieces, ABinaryPieceWhileTheBaseIsReadGivesNothing) {
  SourceFormatter formatter({});
  std::string out;
  formatter.feed("    x = 1\n", out);
  formatter.feed(std::string_view("    y\0", 6), out);
  formatter.finish(out);
  EXPECT_TRUE(formatter.binary());
  EXPECT_EQ(out, "");
}

// ---------------------------------------------------------------------------------------------
// The base read from lines one at a time.

std::string base_of(std::string_view text, bool flat_procedures = false) {
  BaseLevelReader reader(flat_procedures);
  while (!text.empty()) {
    const std::size_t line_feed = text.find('\n');
    const std::size_t size = line_feed == std::string_view::npos ? text.size() : line_feed + 1;
    reader.take_line(text.data(), text.data() + size);
    text.remove_prefix(size);
  }
  reader.finish();
  return reader.base();
}

TEST(BaseLevelReader, ReadsTheLeastIndentationOfTheStatements) {
  struct Row {
    const char* text;
    std::string base;
  };
  const Row rows[] = {
      {"  a\n  b\n", "  "},
      {"\ta\n        b\n", "\t"},
      {"    a\n  b _\nc\n", "  "},           // a continued line counts for nothing
      {"    a\n'x\n\n    b\n", "    "},      // nor do comment and blank lines
      {"    a\nL:\n10 b\n    c\n", "    "},  // nor labelled lines
      {"    a\n'$FORMAT:OFF\nb\n'$FORMAT:ON\n    c\n", "    "},
      {"    a\n    IF x THEN\n  b\n    END IF\n", "  "},
      {"    a\nb\n", ""},
      {"    a\n", ""},
      {"10 FOR i = 1 TO 2\n  a\n  b\n20 NEXT\n", ""},  // no statement at the outermost level
      {"    a\n    b", "    "},                        // the last line without its line end
  };
  for (const Row& row : rows) EXPECT_EQ(base_of(row.text), row.base) << row.text;
  // As format_source reads it, line 1 after its byte order marks.
  for (const Row& row : rows) EXPECT_EQ(base_level(bom + row.text, {}), row.base) << row.text;
  // A flat procedure's body stands at the outermost level.
  EXPECT_EQ(base_of("SUB A\n  a\n  b\nEND SUB\n", true), "");
  EXPECT_EQ(base_of("L: SUB A\n  a\n  b\n1 END SUB\n", true), "  ");
  EXPECT_EQ(base_of("L: SUB A\n  a\n  b\n1 END SUB\n", false), "");
}

TEST(BaseLevelReader, KeepsNoByteOfALineTaken) {
  // Each line in memory of its own, freed once taken: a FOR's variable continued over lines,
  // and the NEXT that names it.
  BaseLevelReader reader(false);
  const std::string_view lines[] = {"  FOR Index = 1 _\n", "  TO 2\n", "    x = 1\n", "  NEXT _\n",
                                    "  Index\n"};
  for (const std::string_view line : lines) {
    const auto bytes = std::make_unique<char[]>(line.size());
    std::copy(line.begin(), line.end(), bytes.get());
    reader.take_line(bytes.get(), bytes.get() + line.size());
  }
  reader.finish();
  EXPECT_EQ(reader.base(), "  ");
}

TEST(BaseLevelReader, TellsAStatementInColumn0AtOnce) {
  BaseLevelReader reader(false);
  const std::string_view lines[] = {"  ' note\n", "    a\n", "b\n"};
  for (const std::string_view line : lines) {
    EXPECT_FALSE(reader.has_none());
    reader.take_line(line.data(), line.data() + line.size());
  }
  EXPECT_TRUE(reader.has_none());
  EXPECT_EQ(reader.code_lines(), 2u);
}

// ---------------------------------------------------------------------------------------------
// Generated programs cut out as fragments.

/// `text` with `base` before each of its lines that is not blank.
std::string on_base(std::string_view text, std::string_view base) {
  std::string shifted;
  for (const std::string_view line : split_lines(text)) {
    const bool blank = line.find_first_not_of(" \t\r\n") == std::string_view::npos;
    if (!blank) shifted += base;
    shifted += line;
  }
  return shifted;
}

TEST(GeneratedFragments, KeepTheirBaseUnderEveryOptionSet) {
  const std::string_view bases[] = {"  ", "    ", "\t", "  \t"};
  unsigned seed = 0;
  for (const FormatOptions& options : every_option_set()) {
    for (int program = 0; program < 2; ++program) {
      ++seed;
      const GeneratedProgram generated = generated_program(seed, options);
      for (const std::string_view base : bases) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << " base \"" << base << "\"");
        // The program laid out, then moved right: a second run keeps it as it is.
        const std::string fragment = on_base(generated.expected, base);
        EXPECT_EQ(base_of(fragment, options.flat_procedures), base);
        const FormatResult result = format_source(fragment, options);
        EXPECT_EQ(change_beyond_layout(fragment, result, options), "");
        EXPECT_EQ(format_source(result.text, options).text, result.text);
        const bool exact = base.find('\t') == std::string_view::npos && !options.tabs &&
                           options.labels == LabelPlacement::block;
        if (exact) {
          EXPECT_EQ(result.text, fragment);
        }
        // As a careless editor left it, moved right: laid out once, it stays.
        const std::string careless = on_base(generated.input, base);
        const FormatResult once = format_source(careless, options);
        EXPECT_EQ(change_beyond_layout(careless, once, options), "");
        EXPECT_EQ(format_source(once.text, options).text, once.text);
        EXPECT_EQ(formatted_in_pieces(careless, options, 61), once.text);
        // New blanks inside the lines move nothing of the base.
        FormatOptions spaced = options;
        spaced.spacing = Spacing::normal;
        const std::string spaced_once = format_source(careless, spaced).text;
        EXPECT_EQ(format_source(spaced_once, spaced).text, spaced_once);
        EXPECT_EQ(base_of(spaced_once, options.flat_procedures),
                  base_of(once.text, options.flat_procedures));
        if (HasFailure()) return;
      }
    }
  }
}

}  // namespace
}  // namespace velt
