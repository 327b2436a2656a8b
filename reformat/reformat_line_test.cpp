/*
 * Feeds lines to reformat_line through one state and checks what reaches the work file and the
 * level after each line. The reformat helper sets up a host in memory, passes the input through
 * and turns a fatal stop into a number, lines_of splits the written bytes, and framed is the same
 * run with separators on. Because the level and the previous line's head carry over, the order of
 * the lines in a case matters. Block rules, trimming and the length limit come first, then the
 * frames around procedure headers.
 */
#include "reformat/reformat_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/fatal_stop.h"
#include "testing/memory_host.h"

namespace velt {
namespace {

// After a stop both lists end early: the line that stopped adds no level. With separators on there
// can be more lines than levels.
struct Reformatted {
  std::vector<std::string> lines;  // as written to the work file
  std::vector<unsigned> levels;    // the level after each input line
  int stop = 0;                    // the fatal stop number, if one came
};

std::vector<std::string> lines_of(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  // Each line has its break in front of it, not behind. A break, "A", a break and "B" give A from
  // offset 2 up to the break at 3, then B up to the end, where npos ends the loop. No bytes give
  // no lines.
  while (from < bytes.size()) {
    EXPECT_EQ(bytes.compare(from, 2, "\r\n"), 0);
    const std::size_t next = bytes.find("\r\n", from + 2);
    lines.push_back(bytes.substr(from + 2, next == std::string::npos ? next : next - from - 2));
    from = next;
  }
  return lines;
}

Reformatted reformat(const std::vector<std::string>& input, std::uint16_t indent_step = 2,
                     bool separators_on = false, std::uint16_t start_level = 0) {
  MemoryHost host;
  TextFiles files(host);
  TextFile work;
  EXPECT_TRUE(files.open_text_file(work, "WORK.LST", FileMode::create));
  RunOptions options;
  options.indent_step = indent_step;
  options.separators_on = separators_on;
  ReformatState state;
  state.level = start_level;
  Reformatted result;
  // A stop leaves the loop but not the function, so the lines written before it can still be
  // checked.
  try {
    for (const std::string& line : input) {
      reformat_line(state, options, line, files, work);
      result.levels.push_back(state.level);
    }
  } catch (const FatalStop& stop) {
    result.stop = stop.number;
  }
  files.close(work);
  result.lines = lines_of(host.contents("WORK.LST"));
  return result;
}

TEST(ReformatLine, IndentsNestedBlocks) {
  // ELSE both closes and opens: from level 4 it is written at 2 and leaves 4 behind. The empty
  // line gets the four blanks of its level, and the second NEXT finds level 0 and stays there.
  const Reformatted r = reformat({"FOR I = 1 TO 3", "   IF I > 1 THEN", "PRINT I   ", "  ELSE", "",
                                  "END IF", "NEXT I", "\t NEXT I"});
  EXPECT_EQ(r.lines, (std::vector<std::string>{"FOR I = 1 TO 3", "  IF I > 1 THEN", "    PRINT I",
                                               "  ELSE", "    ", "  END IF", "NEXT I", "NEXT I"}));
  EXPECT_EQ(r.levels, (std::vector<unsigned>{2, 4, 4, 4, 4, 2, 0, 0}));
}

TEST(ReformatLine, DoRaisesOnlyWithWhileAndLoopAlwaysLowers) {
  // The plain DO leaves the level at 2, but LOOP still takes a step off, so LOOP lands in the
  // first column and NEXT has nothing left to lower.
  EXPECT_EQ(reformat({"FOR I = 1 TO 3", "DO", "PRINT I", "LOOP", "NEXT"}).lines,
            (std::vector<std::string>{"FOR I = 1 TO 3", "  DO", "  PRINT I", "LOOP", "NEXT"}));
  EXPECT_EQ(reformat({"DO WHILE X < 3", "X = X + 1", "LOOP"}).lines,
            (std::vector<std::string>{"DO WHILE X < 3", "  X = X + 1", "LOOP"}));
}

/// The level after a single line met at level 0, or at `start` where given.
const struct LevelCase {
  // Only the line's text counts, not its meaning: DOUBLE = WHILE begins with DO and has a WHILE,
  // so it raises the level, and ENDX = 1 lowers it like END. An IF whose line ends in a tab does
  // not end with THEN and opens nothing, nor does one with an earlier THEN inside a string.
  const char* line;
  unsigned level_after;
  unsigned start = 0;
} level_cases[] = {
    {"DO ' wait while busy", 2},
    {"DO UNTIL X > 3", 0},
    {"DOUBLE = 1", 0},
    {"DOUBLE = WHILE", 2},
    {"while x", 2},
    {"For i = 1 TO 2", 2},
    {"FORMAT$ = A$", 2},
    {"IF X THEN", 2},
    {"if x then", 2},
    {"IF X THEN PRINT X", 0},
    {"IF A$ = \"THEN\" THEN", 0},
    {"IF X THEN ' block", 0},
    {"IF X THEN\t", 0},
    {"IF LONGER.NAME.WITH.TEN > 1 tHeN", 2},
    {"IF LONGER.NAME.WITH.TEN > 1 THEN: PRINT \"then\"", 0},
    {"IF A$ = \"within the first chunk, then\" THEN", 0},
    {"IF T.H.E.N.T.H.E.T.H.E.N.THEN", 2},
    {"DO: X = X + 1: Wait.For.It = 1: whilE", 2},
    {"DO: X = X + 1: Wait.For.It = 1: WHIL", 0},
    {"DO ' a comment long enough that its last word comes in the second block... "
     "and While",
     2},
    {"IF A$ = \"a string long enough that the early keyword lies past the first block: "
     "tHeN\" THEN",
     0},
    {"IF A$ = \"a string long enough that the only keyword lies past one block\" THEN", 2},
    {"IFX", 0},
    {"THEN", 0},
    {"DEF FNA(X)", 2},
    {"DEF FNA(X) = X * 2", 2},
    {"DEF  FN", 0},
    {"DEF\tFNA(X)", 0},
    {"TYPE Point", 2},
    {"SELECT CASE K", 2},
    {"CASE 1", 4, 4},
    {"END SELECT", 2, 4},
    {"ELSE", 2},
    {"ELSEIF X THEN", 2},
    {"ELSE", 4, 4},
    {"END", 0},
    {"ENDX = 1", 2, 4},
    {"END SUB", 0},
    {"SUB Main", 0},
    {"FUNCTION F (X)", 0},
    {"DECLARE SUB Main ()", 0},
    {"100 FOR I = 1 TO 3", 0},
    {"FOR I = 1 TO 3: PRINT I: NEXT", 2},
    {"WEND", 2, 4},
    {"NEXT", 0},
};

TEST(ReformatLine, KeywordsArePlainPrefixesOfTheUpperCasedLine) {
  for (const LevelCase& c : level_cases) {
    SCOPED_TRACE(c.line);
    const Reformatted r = reformat({c.line}, 2, false, static_cast<std::uint16_t>(c.start));
    // Also catches a stop, which would leave no level to look at.
    ASSERT_EQ(r.levels.size(), 1u);
    EXPECT_EQ(r.levels[0], c.level_after);
  }
}

TEST(ReformatLine, BothTablesMatchElse) {
  // Written one step out, then raised again; at level 0 written in the first column.
  EXPECT_EQ(reformat({"ELSE"}, 2, false, 4).lines, std::vector<std::string>{"  ELSE"});
  EXPECT_EQ(reformat({"ELSEIF X THEN"}).lines, std::vector<std::string>{"ELSEIF X THEN"});
}

TEST(ReformatLine, KeepsTheLineAsItIsInside) {
  // Tabs go only from the front, so the one at the end of the first line stays once the blank
  // behind it is cut. The line of blanks and tabs becomes empty and is written as the two blanks
  // of its level.
  const Reformatted r =
      reformat({"  For i = 1 TO 2 \t ", "\t print  \"a  b\"  ", " \t \t ", "next i"});
  EXPECT_EQ(r.lines,
            (std::vector<std::string>{"For i = 1 TO 2 \t", "  print  \"a  b\"", "  ", "next i"}));
}

TEST(ReformatLine, IndentStepZeroIndentsNothing) {
  const Reformatted r = reformat({"FOR I = 1 TO 3", "  IF X THEN", "PRINT", "END IF", "NEXT"}, 0);
  EXPECT_EQ(r.lines,
            (std::vector<std::string>{"FOR I = 1 TO 3", "IF X THEN", "PRINT", "END IF", "NEXT"}));
  EXPECT_EQ(r.levels, (std::vector<unsigned>{0, 0, 0, 0, 0}));
}

TEST(ReformatLine, IndentStepNine) {
  EXPECT_EQ(reformat({"WHILE X", "X = 0", "WEND"}, 9).lines,
            (std::vector<std::string>{"WHILE X", std::string(9, ' ') + "X = 0", "WEND"}));
}

TEST(ReformatLine, LongLinesStopWith303BeforeTheyAreWritten) {
  EXPECT_EQ(reformat({std::string(254, 'x')}).lines,
            std::vector<std::string>{std::string(254, 'x')});

  const Reformatted too_long = reformat({"A", std::string(255, 'x')});
  EXPECT_EQ(too_long.stop, 303);
  EXPECT_EQ(too_long.lines, std::vector<std::string>{"A"});

  // 250 characters at level 6 make 256, though the text alone would fit.
  const Reformatted too_deep = reformat({std::string(250, 'x')}, 2, false, 6);
  EXPECT_EQ(too_deep.stop, 303);
  EXPECT_TRUE(too_deep.lines.empty());

  // The limit is level plus length: 248 at level 6 is 254, and fits.
  EXPECT_EQ(reformat({std::string(248, 'x')}, 2, false, 6).stop, 0);
  EXPECT_EQ(reformat({""}, 2, false, 255).stop, 303);
}

TEST(ReformatLine, SingleLineLoopsPushLaterLinesIn) {
  // The line begins with FOR and so raises the level; the NEXT further along in it is not seen,
  // and PRINT stays indented until NEXT J.
  const Reformatted r = reformat({"FOR I = 1 TO 3: PRINT I: NEXT", "PRINT", "NEXT J", "PRINT"});
  EXPECT_EQ(r.lines, (std::vector<std::string>{"FOR I = 1 TO 3: PRINT I: NEXT", "  PRINT", "NEXT J",
                                               "PRINT"}));
}

}  // namespace
}  // namespace velt

namespace velt {
namespace {

using Lines = std::vector<std::string>;

Lines framed(const Lines& input, std::uint16_t start_level = 0) {
  return reformat(input, 2, true, start_level).lines;
}

TEST(ProcedureSeparators, FrameHeadersUnlessTheLineBeforeIsASeparator) {
  // A separator is as long as its header, the quote included: SUB Main has 8 characters and gets 7
  // dashes. The frame is left out only if the line directly before begins with a quote and three
  // dashes, so an empty line between is enough to bring it back.
  const struct {
    const char* name;
    Lines input;
    Lines output;
  } cases[] = {
      {"framed", {"SUB Main", "END SUB"}, {"'-------", "SUB Main", "'-------", "END SUB"}},
      {"after a separator", {"'---------", "SUB Main"}, {"'---------", "SUB Main"}},
      {"after a '--- comment", {"'--- tools", "FUNCTION F (X)"}, {"'--- tools", "FUNCTION F (X)"}},
      {"an empty line between",
       {"'---------", "", "SUB Main"},
       {"'---------", "", "'-------", "SUB Main", "'-------"}},
      {"not headers", {"DECLARE SUB Main ()", "END SUB"}, {"DECLARE SUB Main ()", "END SUB"}},
      {"headers by the prefix test",
       {"SUBTOTAL = 3", "functionkey = 1"},
       {"'-----------", "SUBTOTAL = 3", "'-----------", "'--------------", "functionkey = 1",
        "'--------------"}},
      {"a tab counts as one character", {"SUB\tA"}, {"'----", "SUB\tA", "'----"}},
      {"'-- is too short to count", {"'--", "SUB"}, {"'--", "'--", "SUB", "'--"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(framed(c.input), c.output);
  }
}

TEST(ProcedureSeparators, StartInTheFirstColumnAndMatchTheIndentedHeader) {
  // The header has 9 characters behind 4 blanks, so the quote and 12 dashes end in the same
  // column, 13.
  EXPECT_EQ(framed({"SUB Inner"}, 4), (Lines{"'------------", "    SUB Inner", "'------------"}));
}

TEST(ProcedureSeparators, NoneWithoutTheOptionButThePreviousHeadIsKept) {
  MemoryHost host;
  TextFiles files(host);
  TextFile work;
  ASSERT_TRUE(files.open_text_file(work, "WORK.LST", FileMode::create));
  RunOptions options;
  ReformatState state;
  // The head is taken after trimming, so the blanks in front do not hide the separator, and it is
  // kept with the option off as well. A line shorter than four characters is kept whole.
  reformat_line(state, options, "  '------ a comment", files, work);
  EXPECT_EQ(state.previous_head, std::string_view("'---"));
  reformat_line(state, options, "SUB Main", files, work);
  EXPECT_EQ(state.previous_head, std::string_view("SUB "));
  reformat_line(state, options, "\tAB", files, work);
  EXPECT_EQ(state.previous_head, std::string_view("AB"));
  files.close(work);
  EXPECT_EQ(lines_of(host.contents("WORK.LST")), (Lines{"'------ a comment", "SUB Main", "AB"}));
}

TEST(ProcedureSeparators, SeparatorMeetsTheLengthLimitFirst) {
  // 249 characters at level 6 make 255 for separator and header alike. The separator is written
  // before the header, so its absence from the lines shows that the stop came while it was being
  // made.
  const Reformatted r = reformat({"PRINT", "SUB " + std::string(245, 'x')}, 2, true, 6);
  EXPECT_EQ(r.stop, 303);
  EXPECT_EQ(r.lines, Lines{"      PRINT"});
  // One character less fits: separator and header both have 254 characters.
  const Reformatted fits = reformat({"SUB " + std::string(244, 'x')}, 2, true, 6);
  EXPECT_EQ(fits.stop, 0);
  ASSERT_EQ(fits.lines.size(), 3u);
  EXPECT_EQ(fits.lines[0].size(), 254u);
  EXPECT_EQ(fits.lines[1].size(), 254u);
}

}  // namespace
}  // namespace velt
