/*
 * Holds the layout rules to tables of input and expected lines, and to properties that any result
 * must have. A table row becomes a parameterized test that lays out the row's text and compares
 * bytes and warnings; a shared check then confirms that nothing but layout changed and that a
 * second run changes nothing. Later tests gather many of the same texts, with an example program,
 * generated programs and random token texts, and feed them in pieces, in chunks, through a task
 * runner, as edits or by line ranges. There the whole-text result is the reference, so a change to
 * the rules shows first in the tables and a change to the streaming in the piece tests.
 */
#include "format/format_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "testing/format_options.h"
#include "testing/layout_check.h"
#include "testing/program_generator.h"

namespace velt {

void PrintTo(const LineEdit& edit, std::ostream* out) {
  *out << edit.first << "+" << edit.count << ": \"" << edit.lines << "\"";
}

void PrintTo(const FormatWarning& warning, std::ostream* out) {
  *out << warning.line << ":" << warning.column << ": " << warning.message << " (kind "
       << static_cast<int>(warning.kind) << ")";
}

namespace {

// ---------------------------------------------------------------------------------------------
// Building inputs, and the properties every result has

std::string lf_lines(const std::vector<std::string>& lines) {
  // The last line gets an LF like the others, and no lines at all give an empty text. A table
  // built on this helper therefore can't express CR LF or a missing final line end; BytesRow
  // spells its text out for those.
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Sets three options and leaves the rest at their defaults, so rows that use it are laid out with
// two blanks a level, without separators and with keywords as written. Changing a default in
// FormatOptions changes what those rows expect.
FormatOptions placed(LabelPlacement labels,
                     ContinuationPlacement continuation = ContinuationPlacement::keep,
                     bool tabs = false) {
  FormatOptions options;
  options.labels = labels;
  options.continuation = continuation;
  options.tabs = tabs;
  return options;
}
// For rows that want a continued line one level below its statement whatever its written column.
// Under the default placement the continued line would move by as many columns as its first line
// did, and the expected lines would depend on the input's indentation.
FormatOptions continued_one_deeper(bool tabs = false) {
  return placed(LabelPlacement::as_written, ContinuationPlacement::indent, tabs);
}

constexpr std::string_view bom = "\xEF\xBB\xBF";

/// The properties every result has: only blanks and tabs at the ends of lines change, and
/// separator lines; every input line comes out once, in order, with its line end; byte order
/// marks stay first; formatting again changes nothing.
void expect_only_layout_changed(std::string_view input, const FormatResult& result,
                                const FormatOptions& options) {
  // A binary result is the input unchanged, so the checks after this would say nothing about
  // layout. The ASSERT leaves this helper and not the test that called it: a caller's loop goes on
  // unless it looks for failures itself.
  ASSERT_FALSE(result.binary);
  // An empty string stands for no other change. Comparing with it, rather than testing a flag,
  // puts the helper's description of the difference into the failure message.
  EXPECT_EQ(change_beyond_layout(input, result, options), "");
  // The second run takes the output of the first, with the same options. This catches a rule that
  // reads the written indentation, such as that for comments before a keyword or for continued
  // lines, and would move the same line again after its own change.
  EXPECT_EQ(format_source(result.text, options).text, result.text) << "a second run changes it";
}

// ---------------------------------------------------------------------------------------------
// The rules, as a table: lines in (each ending in LF), the layout out, the warnings.

struct Row {
  // Also becomes the last part of the test's name. GoogleTest accepts letters, digits and
  // underscores there and wants each name once within an instantiation, so a new row needs a name
  // without blanks or dashes that its table does not use yet.
  const char* name;
  // Lines without their line ends; lf_lines adds them. The indentation matters where a rule reads
  // the written column, so it isn't free to be tidied up.
  std::vector<std::string> input;
  std::vector<std::string> output;
  // Left out, it means that the text must give no warning at all, not that warnings are ignored.
  // Line, message and order are compared; kind and column are not, so rows fill in the first two
  // members.
  std::vector<FormatWarning> warnings = {};
  // The defaults unless a row names others: two blanks a level, labels as written, continued lines
  // moved along with their statement.
  FormatOptions options = {};
};

// Without this GoogleTest would dump the bytes of the struct into listings and failure messages,
// since Row has no stream operator. The name is enough to find the row.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

/// The warnings' lines and messages: the rows leave their kinds and columns to their own table.
std::vector<std::pair<std::size_t, std::string>> lines_and_messages(
    const std::vector<FormatWarning>& warnings) {
  // Both the expected and the actual warnings go through here, so that neither side carries a kind
  // or column into the comparison. The order is kept: two warnings on the same line must come out
  // in the order the row lists them.
  std::vector<std::pair<std::size_t, std::string>> seen;
  for (const FormatWarning& warning : warnings) seen.emplace_back(warning.line, warning.message);
  return seen;
}

// One fixture for six tables. It holds no state, because a row brings its text, its options and
// its expectations with it.
class Rules : public ::testing::TestWithParam<Row> {};

// For the row ForNext, "    NEXT I" is written at column 4 and must come out at column 0, since
// the closing keyword stands at the level of its FOR, while "PRINT I" goes from column 0 to 2.
// After these comparisons the general properties are checked on the same result, which also lays
// the output out a second time.
TEST_P(Rules, LayOutTheLinesAndWarn) {
  const Row& row = GetParam();
  const std::string input = lf_lines(row.input);
  const FormatResult result = format_source(input, row.options);
  EXPECT_EQ(result.text, lf_lines(row.output));
  EXPECT_EQ(lines_and_messages(result.warnings), lines_and_messages(row.warnings));
  expect_only_layout_changed(input, result, row.options);
}

// The kind of each warning, and the column of the keyword it is about.
struct WarningRow {
  // A row for exactly one warning, compared in full. A text that gives two warnings belongs in a
  // Row table instead.
  const char* name;
  std::vector<std::string> input;
  // Line and column refer to the text as written, not to its layout, so a change to the input's
  // blanks changes the expected column.
  FormatWarning warning;
};

void PrintTo(const WarningRow& row, std::ostream* out) { *out << row.name; }

// Separate from Rules because its rows expect a whole FormatWarning and no laid-out text.
class Warnings : public ::testing::TestWithParam<WarningRow> {};

TEST_P(Warnings, TellTheirKindAndTheKeywordsColumn) {
  const FormatResult result = format_source(lf_lines(GetParam().input), FormatOptions{});
  // Has to be an ASSERT: with no warnings the next line would index an empty vector.
  ASSERT_EQ(result.warnings.size(), 1u);
  EXPECT_EQ(result.warnings[0], GetParam().warning);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Warnings,
    ::testing::Values(
        WarningRow{
            "Unopened", {"  PRINT 1: NEXT"}, {1, "NEXT without FOR", WarningKind::unopened, 11}},
        WarningRow{"UnopenedEnd", {"\tEND IF"}, {1, "END IF without IF", WarningKind::unopened, 1}},
        WarningRow{"ClosesInner",
                   {"IF A THEN", "  DO", "   END IF"},
                   {3, "END IF closes the DO of line 2", WarningKind::closes_inner, 3}},
        WarningRow{"OtherVariable",
                   {"FOR I = 1 TO 2", "NEXT J"},
                   {2, "NEXT J closes the FOR I of line 1", WarningKind::other_variable, 0}},
        WarningRow{
            "Unclosed", {"X = 1: WHILE X"}, {1, "WHILE is never closed", WarningKind::unclosed, 7}},
        WarningRow{"UnclosedCaseIsItsSelect",
                   {"  SELECT CASE A", "CASE 1"},
                   {1, "SELECT is never closed", WarningKind::unclosed, 2}},
        WarningRow{"UnclosedMetaIf",
                   {" $IF A THEN"},
                   {1, "$IF is never closed", WarningKind::unclosed, 1}},
        WarningRow{"OnAContinuedLine",
                   {"PRINT 1, _", "  2: LOOP"},
                   {2, "LOOP without DO", WarningKind::unopened, 5}},
        WarningRow{"OtherProcedure",
                   {"SUB A", " END FUNCTION"},
                   {2, "END FUNCTION closes the SUB of line 1", WarningKind::other_procedure, 1}},
        WarningRow{"OtherProcedureAfterALineNumber",
                   {"FUNCTION A", "3.1 END SUB"},
                   {2, "END SUB closes the FUNCTION of line 1", WarningKind::other_procedure, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

// Default options and no warnings. "NEXT J, I" closes two loops and so stands at the outer one's
// level. SELECT counts two levels, one for CASE and one for its body. A $IF is special: its $ELSE
// branch starts from the blocks that were open before $IF, so a SUB opened in both branches counts
// once, and what the last branch leaves open stays open after $END IF. If a branch's NEXT closes a
// FOR from before the $IF, $ELSE opens that FOR again, which is why its "PRINT I" stands at level
// 2.
const Row block_rows[] = {
    {"ForNext",
     {"FOR I = 1 TO 3", "PRINT I", "    NEXT I"},
     {"FOR I = 1 TO 3", "  PRINT I", "NEXT I"}},
    {"NextWithTwoVariablesClosesTwoLoops",
     {"FOR I = 1 TO 2", "FOR J = 1 TO 2", "PRINT I * J", "NEXT J, I", "PRINT"},
     {"FOR I = 1 TO 2", "  FOR J = 1 TO 2", "    PRINT I * J", "NEXT J, I", "PRINT"}},
    {"WhileWend",
     {"WHILE NOT EOF(1)", "LINE INPUT #1, A$", "WEND"},
     {"WHILE NOT EOF(1)", "  LINE INPUT #1, A$", "WEND"}},
    {"DoAndLoopInEveryForm",
     {"DO", "X = X + 1", "DO WHILE X < 3", "DO UNTIL X > 5", "X = X + 2", "LOOP", "LOOP WHILE Y",
      "LOOP UNTIL X"},
     {"DO", "  X = X + 1", "  DO WHILE X < 3", "    DO UNTIL X > 5", "      X = X + 2", "    LOOP",
      "  LOOP WHILE Y", "LOOP UNTIL X"}},
    {"BlockIfWithElseIfAndElse",
     {"IF X > 1 THEN", "A = 1", "ELSEIF Y THEN", "B = 2", "ELSE", "C = 3", "END IF"},
     {"IF X > 1 THEN", "  A = 1", "ELSEIF Y THEN", "  B = 2", "ELSE", "  C = 3", "END IF"}},
    {"EndIfWrittenAsOneWord",
     {"if x then", "print x", "endif"},
     {"if x then", "  print x", "endif"}},
    {"CommentAfterThenStillOpens",
     {"IF X THEN ' when set", "PRINT X", "END IF", "IF Y THEN REM when set", "PRINT Y", "END IF"},
     {"IF X THEN ' when set", "  PRINT X", "END IF", "IF Y THEN REM when set", "  PRINT Y",
      "END IF"}},
    {"SelectCaseBodiesOneLevelBelowTheirCase",
     {"SELECT CASE X", "' which one", "CASE 1", "PRINT \"one\"", "CASE 2, 3", "PRINT \"few\"",
      "CASE ELSE", "PRINT \"many\"", "END SELECT"},
     {"SELECT CASE X", "  ' which one", "  CASE 1", "    PRINT \"one\"", "  CASE 2, 3",
      "    PRINT \"few\"", "  CASE ELSE", "    PRINT \"many\"", "END SELECT"}},
    {"SelectEveryCase",
     {"SELECT EVERYCASE X", "CASE IS > 1", "PRINT", "END SELECT"},
     {"SELECT EVERYCASE X", "  CASE IS > 1", "    PRINT", "END SELECT"}},
    {"SelectInsideACase",
     {"SELECT CASE A", "CASE 1", "SELECT CASE B", "CASE 2", "PRINT", "END SELECT", "CASE ELSE",
      "END SELECT"},
     {"SELECT CASE A", "  CASE 1", "    SELECT CASE B", "      CASE 2", "        PRINT",
      "    END SELECT", "  CASE ELSE", "END SELECT"}},
    {"Type",
     {"TYPE Reading", "Value AS SINGLE", "Label AS STRING * 10", "END TYPE"},
     {"TYPE Reading", "  Value AS SINGLE", "  Label AS STRING * 10", "END TYPE"}},
    {"SubFunctionAndMultiLineDefFn",
     {"SUB Show (N AS INTEGER)", "PRINT N", "END SUB", "FUNCTION Twice% (N)", "Twice% = 2 * N",
      "END FUNCTION", "DEF FNArea (R)", "FNArea = 3.14 * R * R", "END DEF"},
     {"SUB Show (N AS INTEGER)", "  PRINT N", "END SUB", "FUNCTION Twice% (N)", "  Twice% = 2 * N",
      "END FUNCTION", "DEF FNArea (R)", "  FNArea = 3.14 * R * R", "END DEF"}},
    {"DefFnWithEqualsIsOneLine",
     {"DEF FNTwice (X) = X * 2", "DEF FNName$ (A$) = \"=\" + A$", "PRINT FNTwice(2)"},
     {"DEF FNTwice (X) = X * 2", "DEF FNName$ (A$) = \"=\" + A$", "PRINT FNTwice(2)"}},
    {"DefFnWithAnEqualsOnlyInAStringIsMultiLine",
     {"DEF FNSign$ (X) ' \"=\"", "FNSign$ = \"=\"", "END DEF"},
     {"DEF FNSign$ (X) ' \"=\"", "  FNSign$ = \"=\"", "END DEF"}},
    {"MetacommandIf",
     {"$IF WIN THEN", "DECLARE LIBRARY", "FUNCTION GetTickCount& ()", "END DECLARE",
      "$ELSEIF MAC THEN", "DECLARE CUSTOMTYPE LIBRARY", "SUB Pause ()", "END DECLARE", "$ELSE",
      "DECLARE DYNAMIC LIBRARY \"rt\"", "FUNCTION clock& ()", "END DECLARE", "$END IF"},
     {"$IF WIN THEN", "  DECLARE LIBRARY", "    FUNCTION GetTickCount& ()", "  END DECLARE",
      "$ELSEIF MAC THEN", "  DECLARE CUSTOMTYPE LIBRARY", "    SUB Pause ()", "  END DECLARE",
      "$ELSE", "  DECLARE DYNAMIC LIBRARY \"rt\"", "    FUNCTION clock& ()", "  END DECLARE",
      "$END IF"}},
    {"MetacommandBranchesStartFromTheSameBlocks",
     {"$IF WIN THEN", "SUB Show (X)", "$ELSE", "SUB Show (X, Y)", "$END IF", "PRINT X", "END SUB"},
     {"$IF WIN THEN", "  SUB Show (X)", "$ELSE", "  SUB Show (X, Y)", "$END IF", "  PRINT X",
      "END SUB"}},
    {"MetacommandBranchMayCloseABlockOpenedBeforeIt",
     {"FOR I = 1 TO 3", "$IF FAST THEN", "NEXT", "$ELSE", "PRINT I", "NEXT", "$ENDIF", "PRINT"},
     {"FOR I = 1 TO 3", "  $IF FAST THEN", "  NEXT", "  $ELSE", "    PRINT I", "  NEXT", "  $ENDIF",
      "PRINT"}},
    {"DeclareStaticLibrary",
     {"DECLARE STATIC LIBRARY \"x\"", "SUB Beep2 ()", "END DECLARE", "SUB Main", "END SUB"},
     {"DECLARE STATIC LIBRARY \"x\"", "  SUB Beep2 ()", "END DECLARE", "SUB Main", "END SUB"}},
};
// The prefix and the row's name make up the full name, such as
// Blocks/Rules.LayOutTheLinesAndWarn/ForNext. It can be given to a test filter to run a single
// row.
INSTANTIATE_TEST_SUITE_P(Blocks, Rules, ::testing::ValuesIn(block_rows),
                         [](const auto& info) { return std::string(info.param.name); });

// What counts as a statement, and which statements open a block. "IF X THEN" opens one only if
// nothing but a comment follows: "IF X THEN:" opens none, and after "THEN _" the next line
// decides. "ELSE IF B THEN" opens a second IF inside the ELSE, so it takes two END IF. Lines
// between $FORMAT:OFF and $FORMAT:ON keep their bytes, yet their blocks still count for the lines
// after them: an unclosed FOR in such a stretch indents the PRINT behind it.
const Row statement_rows[] = {
    {"SingleLineIfsOpenNothing",
     {"FOR I = 1 TO 3", "IF X THEN PRINT X", "IF X THEN A = 1 ELSE A = 2", "IF X GOTO 10",
      "IF X THEN 10", "IF X THEN:", "IF X THEN PRINT \"a\": REM _", "NEXT"},
     {"FOR I = 1 TO 3", "  IF X THEN PRINT X", "  IF X THEN A = 1 ELSE A = 2", "  IF X GOTO 10",
      "  IF X THEN 10", "  IF X THEN:", "  IF X THEN PRINT \"a\": REM _", "NEXT"}},
    {"KeywordsInASingleLineIfOpenAndCloseNothing",
     {"FOR I = 1 TO 9", "IF DONE THEN NEXT I", "IF A THEN DO ELSE LOOP", "IF A THEN END IF",
      "IF A THEN FOR J = 1 TO 2: NEXT ELSE WEND", "PRINT I", "NEXT I"},
     {"FOR I = 1 TO 9", "  IF DONE THEN NEXT I", "  IF A THEN DO ELSE LOOP", "  IF A THEN END IF",
      "  IF A THEN FOR J = 1 TO 2: NEXT ELSE WEND", "  PRINT I", "NEXT I"}},
    {"NamesThatBeginLikeKeywords",
     {"FOR I = 1 TO 2", "FORMAT$ = \"##\"", "ENDX = 1", "DOUBLE = 2", "NEXTITEM = 3",
      "SUBTOTAL = 4", "ELSEWHERE = 5", "IFFY = 6", "CASES = 7", "TYPEFACE$ = \"\"", "LOOPS = 8",
      "END.X = 9", "WENDY% = 10", "REMARK = 11", "NEXT"},
     {"FOR I = 1 TO 2", "  FORMAT$ = \"##\"", "  ENDX = 1", "  DOUBLE = 2", "  NEXTITEM = 3",
      "  SUBTOTAL = 4", "  ELSEWHERE = 5", "  IFFY = 6", "  CASES = 7", "  TYPEFACE$ = \"\"",
      "  LOOPS = 8", "  END.X = 9", "  WENDY% = 10", "  REMARK = 11", "NEXT"}},
    {"StatementsThatOpenAndCloseNothing",
     {"FOR I = 1 TO 2", "END", "END 1", "EXIT FOR", "DECLARE SUB Show ()", "DECLARE FUNCTION F% ()",
      "DEF SEG = &HB800", "DEF SEG", "STATIC Y", "' NEXT", "REM NEXT", "CALL Next",
      "PRINT \"NEXT\"", "NEXT"},
     {"FOR I = 1 TO 2", "  END", "  END 1", "  EXIT FOR", "  DECLARE SUB Show ()",
      "  DECLARE FUNCTION F% ()", "  DEF SEG = &HB800", "  DEF SEG", "  STATIC Y", "  ' NEXT",
      "  REM NEXT", "  CALL Next", "  PRINT \"NEXT\"", "NEXT"}},
    {"StatementsAfterTheFirstCount",
     {"FOR I = 1 TO 3: PRINT I: NEXT", "PRINT", "FOR I = 1 TO 3", "PRINT I: NEXT", "PRINT",
      "X = 1: IF X THEN", "PRINT X", "END IF: FOR J = 1 TO 2", "PRINT J", "NEXT: PRINT"},
     {"FOR I = 1 TO 3: PRINT I: NEXT", "PRINT", "FOR I = 1 TO 3", "  PRINT I: NEXT", "PRINT",
      "X = 1: IF X THEN", "  PRINT X", "END IF: FOR J = 1 TO 2", "  PRINT J", "NEXT: PRINT"}},
    {"ColonsInStringsAndCommentsSeparateNothing",
     {"FOR I = 1 TO 2", "PRINT \"a: NEXT\" ' b: NEXT", "NEXT"},
     {"FOR I = 1 TO 2", "  PRINT \"a: NEXT\" ' b: NEXT", "NEXT"}},
    {"ElseIfOnOneLineOpensAnIfInsideTheElse",
     {"IF A THEN", "PRINT 1", "ELSE IF B THEN", "PRINT 2", "END IF", "END IF"},
     {"IF A THEN", "  PRINT 1", "ELSE IF B THEN", "    PRINT 2", "  END IF", "END IF"}},
    {"StatementsAfterElseIfThenCount",
     {"IF A THEN", "ELSEIF B THEN FOR I = 1 TO 2", "PRINT I", "NEXT", "ELSE: X = 1", "END IF"},
     {"IF A THEN", "ELSEIF B THEN FOR I = 1 TO 2", "    PRINT I", "  NEXT", "ELSE: X = 1",
      "END IF"}},
    {"ContinuedLinesAreOneStatementOneLevelDeeper",
     {"IF A > 1 AND _", "B < 2 THEN", "PRINT A; _", "B", "END _", "IF", "DO WHILE _", "", "LOOP"},
     {"IF A > 1 AND _", "  B < 2 THEN", "  PRINT A; _", "    B", "END _", "  IF", "DO WHILE _", "",
      "LOOP"},
     {},
     continued_one_deeper()},
    {"ContinuationMarksInStringsAndCommentsContinueNothing",
     {"FOR I = 1 TO 2", "PRINT \"a _", "X = 1 ' b _", "NEXT", "A_ = 1", "NEXT_ = 2"},
     {"FOR I = 1 TO 2", "  PRINT \"a _", "  X = 1 ' b _", "NEXT", "A_ = 1", "NEXT_ = 2"}},
    {"ContinuedThenLineOpensOnlyWhenNothingFollows",
     {"IF A THEN _", "' nothing", "PRINT", "END IF", "IF B THEN _", "PRINT", "PRINT"},
     {"IF A THEN _", "  ' nothing", "  PRINT", "END IF", "IF B THEN _", "  PRINT", "PRINT"},
     {},
     continued_one_deeper()},
    {"LabelsLeftAndLineNumbersStandInTheFirstColumn",
     {"FOR I = 1 TO 3", "  100   PRINT I  ", "Retry: IF I THEN", "PRINT: CLS", "END IF",
      "Done:", "NEXT"},
     {"FOR I = 1 TO 3", "100   PRINT I", "Retry: IF I THEN", "    PRINT: CLS", "  END IF",
      "Done:", "NEXT"},
     {},
     placed(LabelPlacement::left)},
    {"ALabelledLinesContinuationFollowsItsStatement",
     {"FOR I = 1 TO 3", "Retry: PRINT _", "I", "20 NEXT _", "I", "PRINT"},
     {"FOR I = 1 TO 3", "Retry: PRINT _", "    I", "20 NEXT _", "  I", "PRINT"},
     {},
     placed(LabelPlacement::left, ContinuationPlacement::indent)},
    {"KeywordsFollowedByAColonAreNoLabels",
     {"DO: PRINT", "ELSE:", "LOOP:"},
     {"DO: PRINT", "  ELSE:", "LOOP:"},
     {{2, "ELSE without IF"}}},
    {"FormatOffLeavesLinesAsTheyAreButTheirBlocksCount",
     {"FOR I = 1 TO 3", "'$FORMAT:OFF", "      X  =  1   ", "   FOR J = 1 TO 2", "NEXT J",
      "    '$format:on  ", "PRINT", "NEXT"},
     {"FOR I = 1 TO 3", "  '$FORMAT:OFF", "      X  =  1   ", "   FOR J = 1 TO 2", "NEXT J",
      "  '$format:on", "  PRINT", "NEXT"}},
    {"FormatOffInRemFormAndAfterCode",
     {"REM $FORMAT:OFF", "  FOR I = 1 TO 2  ", "REM $Format:On", "PRINT I", "NEXT: ' $FORMAT:OFF",
      "   keep   ", "'$FORMAT:ON", "   PRINT"},
     {"REM $FORMAT:OFF", "  FOR I = 1 TO 2  ", "  REM $Format:On", "  PRINT I",
      "NEXT: ' $FORMAT:OFF", "   keep   ", "'$FORMAT:ON", "PRINT"}},
    {"FormatOffNeedsTheWholeWord",
     {"FOR I = 1 TO 2", "'$FORMAT:OFFICE", "   PRINT", "' see $FORMAT:OFF", "   PRINT", "NEXT"},
     {"FOR I = 1 TO 2", "  '$FORMAT:OFFICE", "  PRINT", "  ' see $FORMAT:OFF", "  PRINT", "NEXT"}},
    {"FormatOffToTheEnd",
     {"'$FORMAT:OFF", "  SUB A  ", "   END SUB"},
     {"'$FORMAT:OFF", "  SUB A  ", "   END SUB"}},
};
INSTANTIATE_TEST_SUITE_P(Statements, Rules, ::testing::ValuesIn(statement_rows),
                         [](const auto& info) { return std::string(info.param.name); });

// A separator is as wide as its header's first line, indentation included: "SUB Show ()" has 11
// characters, so its line is a quote mark and 10 dashes, and "  SUB Show" inside a $IF gets 10
// characters. A written line of dashes that is shorter is drawn anew; a longer one keeps its
// length and moves to the first column. Between two headers a single written line serves the
// first, and a new one is inserted for the second. separator_of takes 16 and 17 for headers of 17
// and 18 characters.
const Row option_rows[] = {
    {"IndentOfFour",
     {"FOR I = 1 TO 2", "IF I THEN", "PRINT", "END IF", "NEXT"},
     {"FOR I = 1 TO 2", "    IF I THEN", "        PRINT", "    END IF", "NEXT"},
     {},
     indented(4)},
    {"IndentOfNone",
     {"FOR I = 1 TO 2", "  IF I THEN", "\t\tPRINT", "END IF", "NEXT"},
     {"FOR I = 1 TO 2", "IF I THEN", "PRINT", "END IF", "NEXT"},
     {},
     indented(0)},
    {"TabsOneAPlace",
     {"FOR I = 1 TO 2", "    IF I THEN", "PRINT _", "I", "END IF", "NEXT"},
     {"FOR I = 1 TO 2", "\tIF I THEN", "\t\tPRINT _", "\t\t\tI", "\tEND IF", "NEXT"},
     {},
     continued_one_deeper(true)},
    {"FlatProceduresKeepTheirBlocksIndented",
     {"SUB Show", "FOR I = 1 TO 2", "PRINT I", "NEXT", "END SUB", "DEF FNA (X)", "FNA = X",
      "END DEF", "FOR I = 1 TO 2", "PRINT", "NEXT"},
     {"SUB Show", "FOR I = 1 TO 2", "  PRINT I", "NEXT", "END SUB", "DEF FNA (X)", "FNA = X",
      "END DEF", "FOR I = 1 TO 2", "  PRINT", "NEXT"},
     {},
     with_flat_procedures()},
    {"SeparatorsAdded",
     {"DECLARE SUB Show ()", "", "SUB Show ()", "PRINT", "END SUB", "FUNCTION F% (X)",
      "END FUNCTION"},
     {"DECLARE SUB Show ()", "", "'----------", "SUB Show ()", "'----------", "  PRINT", "END SUB",
      "'--------------", "FUNCTION F% (X)", "'--------------", "END FUNCTION"},
     {},
     with_separators()},
    {"ShorterSeparatorsRedrawnToTheHeadersWidth",
     {"  '---  ", "SUB Show ()", "'---------", "PRINT", "END SUB"},
     {"'----------", "SUB Show ()", "'----------", "  PRINT", "END SUB"},
     {},
     with_separators()},
    {"LongerSeparatorsKeptInTheFirstColumn",
     {"    '---------------------", "SUB Show ()", "  '----------  ", "PRINT", "END SUB",
      "'------------", "FUNCTION F (X)", "'-------------------------------", "END FUNCTION"},
     {"'---------------------", "SUB Show ()", "'----------", "  PRINT", "END SUB",
      "'-------------", "FUNCTION F (X)", "'-------------------------------", "END FUNCTION"},
     {},
     with_separators()},
    {"SeparatorsAroundAContinuedHeaderAreAsWideAsItsFirstLine",
     {"SUB Show (A, _", "  B)", "PRINT", "END SUB"},
     {"'-------------", "SUB Show (A, _", "  B)", "'-------------", "  PRINT", "END SUB"},
     {},
     with_separators()},
    {"SeparatorsOfAHeaderInsideAMetacommandIfCountItsIndentation",
     {"$IF WIN THEN", "SUB Show", "END SUB", "$END IF"},
     {"$IF WIN THEN", "'---------", "  SUB Show", "'---------", "  END SUB", "$END IF"},
     {},
     with_separators()},
    {"SeparatorBetweenTwoHeadersServesTheFirst",
     {"SUB A", "'-", "SUB B"},
     {"'----", "SUB A", "'----", "'----", "SUB B", "'----"},
     {{3, "SUB closes the SUB of line 1"}, {3, "SUB is never closed"}},
     with_separators()},
    {"OtherCommentLinesAreNotSeparators",
     {"' ---", "'--- Show", "REM ---", "SUB Show", "  '-- x", "END SUB", "FOR I = 1 TO 2",
      "  '----", "NEXT"},
     {"' ---", "'--- Show", "REM ---", "'-------", "SUB Show", "'-------", "  '-- x", "END SUB",
      "FOR I = 1 TO 2", "  '----", "NEXT"},
     {},
     with_separators()},
    {"NoSeparatorsWhereFormattingIsOff",
     {"'$FORMAT:OFF", "'--", "SUB A '$FORMAT:ON", "END SUB", "SUB B '$FORMAT:OFF", "'--",
      "END SUB"},
     {"'$FORMAT:OFF", "'--", "SUB A '$FORMAT:ON", separator_of(16), "END SUB", separator_of(17),
      "SUB B '$FORMAT:OFF", "'--", "END SUB"},
     {},
     with_separators()},
    {"NoSeparatorUnderAHeaderStillContinuedAtTheEnd",
     {"SUB A (X, _"},
     {"'----------", "SUB A (X, _"},
     {{1, "SUB is never closed"}},
     with_separators()},
    {"NoSeparatorsWithoutTheOption",
     {"'---", "SUB Show", "END SUB"},
     {"'---", "SUB Show", "END SUB"}},
};
INSTANTIATE_TEST_SUITE_P(Options, Rules, ::testing::ValuesIn(option_rows),
                         [](const auto& info) { return std::string(info.param.name); });

/// A label or line number written in the first column and one indented, at each depth.
const std::vector<std::string> labels_at_each_depth = {
    "Top:",      "  Start: PRINT", "FOR I = 1 TO 2", "Inner:",          "    10 PRINT I",
    "IF I THEN", "Deep: PRINT",    "\t20",           "      30 END IF", "NEXT"};

// Continued lines move by the distance their first line moved, but not past column 0. In the DO
// row the first line goes from column 8 to 2, so lines at 12, 9 and 4 go to 6, 3 and 0. Tabs in
// the input count to the next multiple of eight: a first line moved from 24 to 8 takes its
// continued line from 28 to 12, drawn as one tab and four blanks. The two long programs at the end
// have the same lines in and out, so they pin down styles that the defaults or an indent of four
// must leave alone.
const Row placement_rows[] = {
    {"LabelsAsWrittenStayInTheFirstColumnOrStandAtTheirStatementsLevel",
     labels_at_each_depth,
     {"Top:", "Start: PRINT", "FOR I = 1 TO 2", "Inner:", "  10 PRINT I", "  IF I THEN",
      "Deep: PRINT", "    20", "  30 END IF", "NEXT"}},
    {"LabelsLeftAllStandInTheFirstColumn",
     labels_at_each_depth,
     {"Top:", "Start: PRINT", "FOR I = 1 TO 2", "Inner:", "10 PRINT I", "  IF I THEN",
      "Deep: PRINT", "20", "30 END IF", "NEXT"},
     {},
     placed(LabelPlacement::left)},
    {"LabelsBlockAllStandAtTheirStatementsLevel",
     labels_at_each_depth,
     {"Top:", "Start: PRINT", "FOR I = 1 TO 2", "  Inner:", "  10 PRINT I", "  IF I THEN",
      "    Deep: PRINT", "    20", "  30 END IF", "NEXT"},
     {},
     placed(LabelPlacement::block)},
    {"ContinuedLinesMoveAsTheirFirstLineMoved",
     {"SUB Show", "IF Alpha > 1 AND _", "   Beta < 2 THEN", "Msg$ = \"one\" + _", "       \"two\"",
      "END IF", "END SUB"},
     {"SUB Show", "  IF Alpha > 1 AND _", "     Beta < 2 THEN", "    Msg$ = \"one\" + _",
      "           \"two\"", "  END IF", "END SUB"}},
    {"ContinuedLinesMoveLeftNoFurtherThanTheFirstColumn",
     {"DO", "        Total = 1 + _", "            2 + _", "         3 + _", "  4", "LOOP"},
     {"DO", "  Total = 1 + _", "      2 + _", "   3 + _", "4", "LOOP"}},
    {"ContinuedLinesUnderTabsTakeTabsForLevelsAndBlanksToAlign",
     {"SUB Show", "IF Alpha > 1 AND _", "   Beta < 2 THEN", "Msg$ = \"one\" + _", "\t\"two\"",
      "END IF", "\t\t\tX = 1 + _", "\t\t\t    2", "\t\tY = 1 + _", "\t  2", "END SUB"},
     {"SUB Show", "\tIF Alpha > 1 AND _", "\t   Beta < 2 THEN", "\t\tMsg$ = \"one\" + _",
      "\t\t        \"two\"", "\tEND IF", "\tX = 1 + _", "\t    2", "\tY = 1 + _", "  2", "END SUB"},
     {},
     with_tabs()},
    {"GluedContinuationMarksContinue",
     {"IF f(a,_", "b) THEN", "PRINT a$ +_", "    b$", "PRINT \"x\"_", "    ; y", "PRINT a$_",
      "    ; z", "PRINT (1)_", "    ; 2", "END IF"},
     {"IF f(a,_", "b) THEN", "  PRINT a$ +_", "      b$", "  PRINT \"x\"_", "      ; y",
      "  PRINT a$_", "      ; z", "  PRINT (1)_", "      ; 2", "END IF"}},
    {"UnderscoresEndingNamesAndNumbersContinueToo",
     {"FOR I = 1 TO 2", "IF I THEN PRINT x_", "FOR J = 1 TO 2", "NEXT J", "y = 1_",
      "FOR K = 1 TO 2", "NEXT K", "y = &H1F_", "FOR L = 1 TO 2", "NEXT L", "NEXT I"},
     {"FOR I = 1 TO 2", "  IF I THEN PRINT x_", "  FOR J = 1 TO 2", "NEXT J", "y = 1_",
      "FOR K = 1 TO 2", "NEXT K", "y = &H1F_", "FOR L = 1 TO 2", "NEXT L", "NEXT I"},
     {{4, "NEXT J closes the FOR I of line 1"},
      {7, "NEXT without FOR"},
      {10, "NEXT without FOR"},
      {11, "NEXT without FOR"}}},
    {"CommentsLeadOnlyIntoTheLineRightAfterThem",
     {"IF A THEN", "' one", "PRINT", "' two", "END IF"},
     {"IF A THEN", "  ' one", "  PRINT", "' two", "END IF"}},
    {"CommentsBeforeALabelledKeywordLineStayInTheBody",
     {"FOR I = 1 TO 2", "PRINT", "' done", "10 NEXT", "FOR I = 1 TO 2", "' done", "Done: NEXT"},
     {"FOR I = 1 TO 2", "  PRINT", "  ' done", "10 NEXT", "FOR I = 1 TO 2", "  ' done",
      "Done: NEXT"}},
    {"CommentColumnsCountATabToTheNextMultipleOfEight",
     {"IF A THEN", "PRINT", "\t' at the tab", "        ELSE", "\t ' past it", "      END IF"},
     {"IF A THEN", "  PRINT", "' at the tab", "ELSE", "  ' past it", "END IF"}},
    {"SeparatorBeforeAClosingKeywordLeadsIntoIt",
     {"SUB A", "PRINT", "'-------", "END SUB"},
     {"'----", "SUB A", "'----", "  PRINT", "'-------", "END SUB"},
     {},
     with_separators()},
    {"LaidOutInTheDosEraWayItStaysAsItIs",
     {"DECLARE SUB Draw (N%)",
      "CLS",
      "10 INPUT \"Count\"; N%",
      "IF N% < 1 THEN",
      "  PRINT \"none\"",
      "  GOTO 10",
      "' a count to draw",
      "ELSE",
      "  FOR I% = 1 TO N%",
      "    ' each row",
      "    Draw I%",
      "    IF I% MOD 10 = 0 THEN",
      "Pause:",
      "      PRINT \"Total: \"; _",
      "        I%",
      "    END IF",
      "  NEXT I%",
      "END IF",
      "END",
      "",
      "SUB Draw (N%)",
      "  FOR J% = 1 TO N%",
      "    PRINT \"*\";",
      "  NEXT J%",
      "END SUB"},
     {"DECLARE SUB Draw (N%)",
      "CLS",
      "10 INPUT \"Count\"; N%",
      "IF N% < 1 THEN",
      "  PRINT \"none\"",
      "  GOTO 10",
      "' a count to draw",
      "ELSE",
      "  FOR I% = 1 TO N%",
      "    ' each row",
      "    Draw I%",
      "    IF I% MOD 10 = 0 THEN",
      "Pause:",
      "      PRINT \"Total: \"; _",
      "        I%",
      "    END IF",
      "  NEXT I%",
      "END IF",
      "END",
      "",
      "SUB Draw (N%)",
      "  FOR J% = 1 TO N%",
      "    PRINT \"*\";",
      "  NEXT J%",
      "END SUB"}},
    {"LaidOutInTheWayOfTheQb64EditorItStaysAsItIs",
     {"DIM SHARED Score AS LONG",
      "",
      "DO",
      "    k$ = INKEY$",
      "    SELECT CASE k$",
      "        CASE \"q\"",
      "            ' leave the game",
      "            EXIT DO",
      "        ' anything else",
      "        CASE ELSE",
      "            Score = Score + _",
      "                    LEN(k$)",
      "    END SELECT",
      "    IF Score > 100 THEN",
      "        Won:",
      "        PRINT \"You won with\"; _",
      "              Score",
      "    END IF",
      "    ' next round",
      "LOOP",
      "",
      "SUB Banner (Text$)",
      "    PRINT STRING$(40, \"-\")",
      "    PRINT Text$",
      "END SUB"},
     {"DIM SHARED Score AS LONG",
      "",
      "DO",
      "    k$ = INKEY$",
      "    SELECT CASE k$",
      "        CASE \"q\"",
      "            ' leave the game",
      "            EXIT DO",
      "        ' anything else",
      "        CASE ELSE",
      "            Score = Score + _",
      "                    LEN(k$)",
      "    END SELECT",
      "    IF Score > 100 THEN",
      "        Won:",
      "        PRINT \"You won with\"; _",
      "              Score",
      "    END IF",
      "    ' next round",
      "LOOP",
      "",
      "SUB Banner (Text$)",
      "    PRINT STRING$(40, \"-\")",
      "    PRINT Text$",
      "END SUB"},
     {},
     indented(4)},
};
// The order of rows has no effect on their tests, so a new row can stand next to the one it
// resembles.
INSTANTIATE_TEST_SUITE_P(Placements, Rules, ::testing::ValuesIn(placement_rows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Comments before a middle or closing keyword: at or left of its column they stand at its
// level, right of it at their body's.

struct LeadRow {
  // Used as the test's name too, so it must be unique among the rows and free of blanks.
  const char* name;
  std::vector<std::string> before;  ///< laid out already, indented by two
  std::string keyword;              ///< the line the comments come before
  std::vector<std::string> after;   ///< laid out already
  // Level of a comment written right of the keyword. It isn't always one more than keyword_level:
  // before END SELECT the body is at 2, below a CASE, and the keyword at 0.
  int body_level;
  // Level of the keyword line itself, and of the comments written at its column or left of it.
  int keyword_level;
};

void PrintTo(const LeadRow& row, std::ostream* out) { *out << row.name; }

// The row gives the levels; the written columns 4, 6 and 8 are the same for all rows and are set
// in comments_before.
class CommentsBeforeKeywords : public ::testing::TestWithParam<LeadRow> {};

/// The comments, a blank line between each two, before the keyword line written at column 6.
std::vector<std::string> comments_before(const LeadRow& row, bool laid_out) {
  const auto at = [&](int level, int column, const std::string& text) {
    return std::string(
               laid_out ? static_cast<std::size_t>(2 * level) : static_cast<std::size_t>(column),
               ' ') +
           text;
  };
  // The first line of each row begins a statement in column 0. That keeps the text from being read
  // as an indented fragment, whose base level would be added to every expected line.
  std::vector<std::string> lines = row.before;
  // Column 4 is left of the keyword's 6, so this comment goes with the keyword. A comparison for
  // equality alone would leave it in the body.
  lines.push_back(at(row.keyword_level, 4, "REM left of it"));
  // The blank lines check that the group of comments is not ended by them: the first comment still
  // finds its keyword three comments and two blank lines further on.
  lines.emplace_back("");
  // The one comment that is right of the keyword, at 8 against 6. It stands between two that go
  // with the keyword, so the comments of a group must be placed one by one and not all by the
  // first or the last.
  lines.push_back(at(row.body_level, 8, "' right of it"));
  lines.emplace_back("");
  // Written at exactly the keyword's column, the edge of the rule: equal counts as belonging to
  // the keyword.
  lines.push_back(at(row.keyword_level, 6, "' at its column"));
  lines.push_back(at(row.keyword_level, 6, row.keyword));
  // Closes what the row still has open, so that the text gives no warnings. For rows whose keyword
  // is the last closer this is empty.
  lines.insert(lines.end(), row.after.begin(), row.after.end());
  return lines;
}

TEST_P(CommentsBeforeKeywords, StandAtTheKeywordsLevelUnlessRightOfIt) {
  const LeadRow& row = GetParam();
  const std::string input = lf_lines(comments_before(row, false));
  // The empty braces mean default options. Their indent of two is what the 2 * level in
  // comments_before relies on.
  const FormatResult result = format_source(input, {});
  EXPECT_EQ(result.text, lf_lines(comments_before(row, true)));
  EXPECT_TRUE(result.warnings.empty());
  expect_only_layout_changed(input, result, {});
}

// The level pairs follow from the blocks open at the keyword. CASE 2 closes the body of CASE 1 but
// not the SELECT, so comments go from 2 to 1; END SELECT closes both, so they go from 2 to 0; NEXT
// J leaves the outer FOR open and goes from 2 to 1.
const LeadRow lead_rows[] = {
    {"Else", {"IF A THEN", "  PRINT"}, "ELSE", {"END IF"}, 1, 0},
    {"ElseIf", {"IF A THEN", "  PRINT"}, "ELSEIF B THEN", {"END IF"}, 1, 0},
    {"Case", {"SELECT CASE X", "  CASE 1", "    PRINT"}, "CASE 2", {"END SELECT"}, 2, 1},
    {"EndIf", {"IF A THEN", "  PRINT"}, "END IF", {}, 1, 0},
    {"EndIfInOneWord", {"IF A THEN", "  PRINT"}, "ENDIF", {}, 1, 0},
    {"EndSelect", {"SELECT CASE X", "  CASE 1", "    PRINT"}, "END SELECT", {}, 2, 0},
    {"EndType", {"TYPE T", "  A AS INTEGER"}, "END TYPE", {}, 1, 0},
    {"EndSub", {"SUB S", "  PRINT"}, "END SUB", {}, 1, 0},
    {"EndFunction", {"FUNCTION F", "  F = 1"}, "END FUNCTION", {}, 1, 0},
    {"EndDef", {"DEF FNA (X)", "  FNA = X"}, "END DEF", {}, 1, 0},
    {"EndDeclare", {"DECLARE LIBRARY", "  SUB Beep2 ()"}, "END DECLARE", {}, 1, 0},
    {"Loop", {"DO", "  PRINT"}, "LOOP UNTIL X", {}, 1, 0},
    {"Next", {"FOR I = 1 TO 2", "  FOR J = 1 TO 2", "    PRINT"}, "NEXT J", {"NEXT I"}, 2, 1},
    {"Wend", {"WHILE X", "  PRINT"}, "WEND", {}, 1, 0},
    {"MetacommandElse", {"$IF A THEN", "  PRINT"}, "$ELSE", {"$END IF"}, 1, 0},
    {"MetacommandElseIf", {"$IF A THEN", "  PRINT"}, "$ELSEIF B THEN", {"$END IF"}, 1, 0},
    {"MetacommandEndIf", {"$IF A THEN", "  PRINT"}, "$END IF", {}, 1, 0},
};
INSTANTIATE_TEST_SUITE_P(Keywords, CommentsBeforeKeywords, ::testing::ValuesIn(lead_rows),
                         [](const auto& info) { return std::string(info.param.name); });

// Comments wait until the next code line shows where they belong, and the number that may wait has
// a limit. This pins what happens beyond it: the comments are written out at the body's level
// before END IF is seen.
TEST(CommentsBeforeKeywords, ARunLongerThanIsHeldStaysInTheBody) {
  // The two counts lie on either side of 4096. The comments and END IF are all written in column
  // 0, so by the ordinary rule they would all stand at the keyword's level.
  for (const std::size_t comments : {std::size_t{3000}, std::size_t{5000}}) {
    std::string input = "IF A THEN\n";
    for (std::size_t i = 0; i < comments; ++i) input += "' more\n";
    input += "END IF\n";
    const FormatResult result = format_source(input, {});
    // The LF at the front matters: without it the ending "' more\nEND IF\n" would also match a
    // comment that is indented. The literals live as long as the program, so the view into them
    // stays valid.
    const std::string_view moved = comments < 4096 ? "\n' more\nEND IF\n" : "\n  ' more\nEND IF\n";
    // Looks at the last comment alone, the one next to the keyword. For 5000 comments the result
    // must also survive the second run below; it does so by rule, as a comment at column 2 is then
    // right of END IF at column 0.
    EXPECT_TRUE(result.text.ends_with(moved)) << comments << " comments";
    expect_only_layout_changed(input, result, {});
  }
}

const Row warning_rows[] = {
    {"ClosersWithoutTheirBlock",
     {"NEXT", "WEND", "LOOP", "END IF", "ENDIF", "ELSE", "ELSEIF X THEN", "CASE 1", "END SELECT",
      "END TYPE", "END SUB", "END FUNCTION", "END DEF", "END DECLARE", "$ELSE", "$ELSEIF A",
      "$END IF", "$ENDIF", "PRINT"},
     {"NEXT", "WEND", "LOOP", "END IF", "ENDIF", "ELSE", "ELSEIF X THEN", "CASE 1", "END SELECT",
      "END TYPE", "END SUB", "END FUNCTION", "END DEF", "END DECLARE", "$ELSE", "$ELSEIF A",
      "$END IF", "$ENDIF", "PRINT"},
     {{1, "NEXT without FOR"},
      {2, "WEND without WHILE"},
      {3, "LOOP without DO"},
      {4, "END IF without IF"},
      {5, "ENDIF without IF"},
      {6, "ELSE without IF"},
      {7, "ELSEIF without IF"},
      {8, "CASE without SELECT"},
      {9, "END SELECT without SELECT"},
      {10, "END TYPE without TYPE"},
      {11, "END SUB without SUB"},
      {12, "END FUNCTION without FUNCTION"},
      {13, "END DEF without DEF FN"},
      {14, "END DECLARE without DECLARE LIBRARY"},
      {15, "$ELSE without $IF"},
      {16, "$ELSEIF without $IF"},
      {17, "$END IF without $IF"},
      {18, "$ENDIF without $IF"}}},
    {"NextOfTwoVariablesWithOneLoopOpen",
     {"FOR I = 1 TO 2", "NEXT J, I"},
     {"FOR I = 1 TO 2", "NEXT J, I"},
     {{2, "NEXT J closes the FOR I of line 1"}, {2, "NEXT without FOR"}}},
    {"NextOfThreeVariablesWithNoLoopOpenIsOneProblem",
     {"NEXT K, J, I"},
     {"NEXT K, J, I"},
     {{1, "NEXT without FOR"}}},
    {"NextNamesMatchLetterCaseAndSuffixAside",
     {"FOR i% = 1 TO 2", "FOR Count& = 1 TO 2", "NEXT COUNT, I", "FOR J = 1 TO 2: NEXT j!",
      "FOR K = 1 TO 2", "NEXT", "FOR L = 1 TO 2", "NEXT A(L)"},
     {"FOR i% = 1 TO 2", "  FOR Count& = 1 TO 2", "NEXT COUNT, I", "FOR J = 1 TO 2: NEXT j!",
      "FOR K = 1 TO 2", "NEXT", "FOR L = 1 TO 2", "NEXT A(L)"}},
    {"NextOfAnotherVariableWarnsAndStillCloses",
     {"FOR I = 1 TO 2", "FOR J = 1 TO 2", "NEXT I", "PRINT", "NEXT j%", "PRINT"},
     {"FOR I = 1 TO 2", "  FOR J = 1 TO 2", "  NEXT I", "  PRINT", "NEXT j%", "PRINT"},
     {{3, "NEXT I closes the FOR J of line 2"}, {5, "NEXT j% closes the FOR I of line 1"}}},
    {"NextOfTwoVariablesChecksEach",
     {"FOR I = 1 TO 2", "FOR J = 1 TO 2", "NEXT I, J", "FOR K = 1 TO 2", "FOR L = 1 TO 2",
      "NEXT L, M"},
     {"FOR I = 1 TO 2", "  FOR J = 1 TO 2", "NEXT I, J", "FOR K = 1 TO 2", "  FOR L = 1 TO 2",
      "NEXT L, M"},
     {{3, "NEXT I closes the FOR J of line 2"},
      {3, "NEXT J closes the FOR I of line 1"},
      {6, "NEXT M closes the FOR K of line 4"}}},
    {"NextClosingOtherBlocksOnTheWayWarnsOfThoseAlone",
     {"FOR I = 1 TO 2", "IF A THEN", "NEXT J"},
     {"FOR I = 1 TO 2", "  IF A THEN", "NEXT J"},
     {{3, "NEXT closes the IF of line 2"}}},
    {"NextInsideAnotherBlock",
     {"FOR I = 1 TO 2", "FOR J = 1 TO 2", "IF A THEN", "NEXT J, I", "PRINT"},
     {"FOR I = 1 TO 2", "  FOR J = 1 TO 2", "    IF A THEN", "NEXT J, I", "PRINT"},
     {{4, "NEXT closes the IF of line 3"}}},
    {"CloserOfAnOuterBlockClosesTheBlocksInsideItOnce",
     {"SUB Show", "FOR I = 1 TO 2", "IF I THEN", "PRINT", "END SUB", "PRINT"},
     {"SUB Show", "  FOR I = 1 TO 2", "    IF I THEN", "      PRINT", "END SUB", "PRINT"},
     {{5, "END SUB closes the IF of line 3"}}},
    {"MismatchedClosersAndMiddles",
     {"FOR I = 1 TO 2", "WHILE X", "NEXT", "IF A THEN", "DO", "ELSE", "SELECT CASE B", "CASE 1",
      "IF C THEN", "END SELECT", "SELECT CASE D", "CASE 1", "DO", "CASE 2", "END SELECT", "END IF"},
     {"FOR I = 1 TO 2", "  WHILE X", "NEXT", "IF A THEN", "  DO", "ELSE", "  SELECT CASE B",
      "    CASE 1", "      IF C THEN", "  END SELECT", "  SELECT CASE D", "    CASE 1", "      DO",
      "    CASE 2", "  END SELECT", "END IF"},
     {{3, "NEXT closes the WHILE of line 2"},
      {6, "ELSE closes the DO of line 5"},
      {10, "END SELECT closes the IF of line 9"},
      {14, "CASE closes the DO of line 13"}}},
    {"HeadersInsideBlocksCloseThemAll",
     {"FOR I = 1 TO 3", "IF I THEN", "SUB Later", "END SUB", "SELECT CASE X", "CASE 1",
      "FUNCTION F", "END FUNCTION"},
     {"FOR I = 1 TO 3", "  IF I THEN", "SUB Later", "END SUB", "SELECT CASE X", "  CASE 1",
      "FUNCTION F", "END FUNCTION"},
     {{3, "SUB closes the IF of line 2"}, {7, "FUNCTION closes the SELECT of line 5"}}},
    {"HeaderInsideAMetacommandIfKeepsIt",
     {"FOR I = 1 TO 3", "$IF A THEN", "SUB X", "END SUB", "$END IF", "NEXT"},
     {"FOR I = 1 TO 3", "  $IF A THEN", "  SUB X", "  END SUB", "  $END IF", "NEXT"},
     {{3, "SUB closes the FOR of line 1"}, {6, "NEXT without FOR"}}},
    {"BlocksNeverClosedAreReportedAtTheirLineInLineOrder",
     {"DO", "WEND", "WHILE X", "SELECT CASE Y", "CASE 1", "$IF Z THEN", "TYPE T", "DECLARE LIBRARY",
      "DEF FNA", "IF A THEN"},
     {"DO", "  WEND", "  WHILE X", "    SELECT CASE Y", "      CASE 1", "        $IF Z THEN",
      "          TYPE T", "            DECLARE LIBRARY", "              DEF FNA",
      "                IF A THEN"},
     {{1, "DO is never closed"},
      {2, "WEND without WHILE"},
      {3, "WHILE is never closed"},
      {4, "SELECT is never closed"},
      {6, "$IF is never closed"},
      {7, "TYPE is never closed"},
      {8, "DECLARE LIBRARY is never closed"},
      {9, "DEF FN is never closed"},
      {10, "IF is never closed"}}},
    {"LevelNeverBelowZero",
     {"END IF", "  PRINT", "LOOP", "   FOR I = 1 TO 2", "NEXT"},
     {"END IF", "PRINT", "LOOP", "FOR I = 1 TO 2", "NEXT"},
     {{1, "END IF without IF"}, {3, "LOOP without DO"}}},
    {"CaseOutsideSelectIsIgnored",
     {"FOR I = 1 TO 2", "CASE 1", "PRINT", "NEXT"},
     {"FOR I = 1 TO 2", "  CASE 1", "  PRINT", "NEXT"},
     {{2, "CASE without SELECT"}}},
};
// Here Warnings is the prefix and Rules the suite, so the tests are called Warnings/Rules. The
// kinds and columns run as Rules/Warnings, where the two words are the other way round; a test
// filter has to tell them apart.
INSTANTIATE_TEST_SUITE_P(Warnings, Rules, ::testing::ValuesIn(warning_rows),
                         [](const auto& info) { return std::string(info.param.name); });

// What a statement's words mean to the blocks, where the word alone would mislead: a field
// named like a keyword, a label or line number before a keyword, a "_" after a name, a
// procedure closed by the other's END.
const Row structure_rows[] = {
    {"FieldsNamedLikeKeywordsOpenAndCloseNothing",
     {"TYPE Shape", "Type AS INTEGER", "Next AS LONG", "end as long", "Select AS STRING * 4",
      "Loop  AS _BYTE", "Sub AS INTEGER", "Function AS INTEGER", "Do AS DOUBLE", "x AS LONG",
      "END TYPE", "FOR I = 1 TO 2", "PRINT", "NEXT I"},
     {"TYPE Shape", "  Type AS INTEGER", "  Next AS LONG", "  end as long",
      "  Select AS STRING * 4", "  Loop  AS _BYTE", "  Sub AS INTEGER", "  Function AS INTEGER",
      "  Do AS DOUBLE", "  x AS LONG", "END TYPE", "FOR I = 1 TO 2", "  PRINT", "NEXT I"}},
    {"AWordBeforeAsIsNoKeywordAnywhere",
     {"FOR I = 1 TO 2", "Next AS LONG", "If AS INTEGER: Wend AS INTEGER", "ELSE AS SINGLE",
      "While AS INTEGER _", "  , X", "NEXT I"},
     {"FOR I = 1 TO 2", "  Next AS LONG", "  If AS INTEGER: Wend AS INTEGER", "  ELSE AS SINGLE",
      "  While AS INTEGER _", "    , X", "NEXT I"}},
    {"AsMustBeAWholeWord",
     {"TYPE T", "Type ASK", "END TYPE", "END TYPE"},
     {"TYPE T", "  Type ASK", "  END TYPE", "END TYPE"}},
    {"RemBeforeAsStaysAComment",
     {"FOR I = 1 TO 2", "  REM as said: NEXT I", "NEXT I"},
     {"FOR I = 1 TO 2", "  REM as said: NEXT I", "NEXT I"}},
    {"KeywordsAfterLabelsAndLineNumbersKeepTheirMeaning",
     {"  SUB A", "FOR I = 1 TO 2", "IF X THEN", "PRINT", "  20 ELSE", "PRINT", "  Done: END IF",
      "  10 NEXT I", "  3.1 END SUB", "PRINT"},
     {"SUB A", "  FOR I = 1 TO 2", "    IF X THEN", "      PRINT", "    20 ELSE", "      PRINT",
      "    Done: END IF", "  10 NEXT I", "3.1 END SUB", "PRINT"},
     {},
     placed(LabelPlacement::block)},
    {"LineNumbersWithDotsInTheFirstColumn",
     {"SUB A", "PRINT", "3.1 END SUB", "1.5 PRINT"},
     {"SUB A", "  PRINT", "3.1 END SUB", "1.5 PRINT"}},
    {"UnderscoreAfterANameContinues",
     {"IF flag.harpooned_", "  THEN", "PRINT", "END IF", "IF a And_", "  b THEN", "PRINT", "END IF",
      "FOR I = 1_", "  TO 2", "NEXT I"},
     {"IF flag.harpooned_", "  THEN", "  PRINT", "END IF", "IF a And_", "  b THEN", "  PRINT",
      "END IF", "FOR I = 1_", "  TO 2", "NEXT I"}},
    {"UnderscoreAfterANumberContinues",
     {"x = &H1F_", "+ 1: FOR I = 1 TO 2", "NEXT I", "y = x_", "DO", "LOOP"},
     {"x = &H1F_", "+ 1: FOR I = 1 TO 2", "NEXT I", "y = x_", "DO", "LOOP"},
     {{6, "LOOP without DO"}}},
    {"UnderscoreInAStringOrCommentContinuesNothing",
     {"DO", "PRINT \"x_", "PRINT ' x_", "REM y_", "PRINT", "LOOP"},
     {"DO", "  PRINT \"x_", "  PRINT ' x_", "  REM y_", "  PRINT", "LOOP"}},
    {"EndFunctionClosesTheSubThatIsOpen",
     {"SUB A", "PRINT", "END FUNCTION", "PRINT"},
     {"SUB A", "  PRINT", "END FUNCTION", "PRINT"},
     {{3, "END FUNCTION closes the SUB of line 1"}}},
    {"EndSubClosesTheFunctionThatIsOpenAndItsBlocks",
     {"FUNCTION F", "FOR I = 1 TO 2", "PRINT", "END SUB", "SUB B", "END SUB"},
     {"FUNCTION F", "  FOR I = 1 TO 2", "    PRINT", "END SUB", "SUB B", "END SUB"},
     {{4, "END SUB closes the FUNCTION of line 1"}, {4, "END SUB closes the FOR of line 2"}}},
    {"EndSubWithNoProcedureOpenIsIgnored",
     {"FOR I = 1 TO 2", "END SUB", "NEXT I"},
     {"FOR I = 1 TO 2", "  END SUB", "NEXT I"},
     {{2, "END SUB without SUB"}}},
    {"EndDefClosesOnlyADefFn",
     {"SUB A", "END DEF", "END SUB"},
     {"SUB A", "  END DEF", "END SUB"},
     {{2, "END DEF without DEF FN"}}},
};
INSTANTIATE_TEST_SUITE_P(Structure, Rules, ::testing::ValuesIn(structure_rows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Bytes: line ends, byte order mark, control characters, trailing blanks, binary input.

struct BytesRow {
  // Must be unique in the table and usable in a test's name, as for Row.
  const char* name;
  // The whole text with its line ends spelled out. It is built from a plain literal, which would
  // end at a NUL byte, so texts with one are tested in BinaryInput instead.
  std::string input;
  std::string output;
  FormatOptions options = {};
};

void PrintTo(const BytesRow& row, std::ostream* out) { *out << row.name; }

// Separate from Rules because lf_lines would put an LF after every line and so hide just what
// these rows are about.
class Bytes : public ::testing::TestWithParam<BytesRow> {};

TEST_P(Bytes, KeepEveryByteButTheBlanksAtTheEnds) {
  const BytesRow& row = GetParam();
  const FormatResult result = format_source(row.input, row.options);
  EXPECT_EQ(result.text, row.output);
  // The struct has no member for expected warnings: a row's blocks must be complete, even where
  // the row is about a single line end.
  EXPECT_TRUE(result.warnings.empty());
  expect_only_layout_changed(row.input, result, row.options);
}

// Blanks between a CR and an LF stay, because taking them away would join the two into a CR LF and
// change the line end; before a CR LF, or at the end of the text, the same blanks can go. Blanks
// after a quote that is not closed belong to the string and stay, whereas a quote in a comment
// opens nothing. One expected literal is split after its byte order mark because a hex escape
// takes in all hex digits that follow, and the F of FOR is one.
const BytesRow byte_rows[] = {
    {"CrLf", "FOR I = 1 TO 2\r\nPRINT I  \r\nNEXT\r\n", "FOR I = 1 TO 2\r\n  PRINT I\r\nNEXT\r\n"},
    {"Lf", "FOR I = 1 TO 2\nPRINT I  \nNEXT\n", "FOR I = 1 TO 2\n  PRINT I\nNEXT\n"},
    {"MixedLineEnds", "FOR I = 1 TO 2\r\nPRINT I\nNEXT\r\n",
     "FOR I = 1 TO 2\r\n  PRINT I\nNEXT\r\n"},
    {"NoFinalLineEnd", "FOR I = 1 TO 2\nPRINT I\nNEXT   ", "FOR I = 1 TO 2\n  PRINT I\nNEXT"},
    {"EmptyText", "", ""},
    {"OnlyLineEnds", "\n\r\n\n", "\n\r\n\n"},
    {"BlankLinesBecomeEmpty", "FOR I = 1 TO 2\n  \t \r\n\t\nNEXT\n",
     "FOR I = 1 TO 2\n\r\n\nNEXT\n"},
    {"ByteOrderMarkStaysFirst", "\xEF\xBB\xBF  FOR I = 1 TO 2\r\nPRINT\r\nNEXT\r\n",
     "\xEF\xBB\xBF"
     "FOR I = 1 TO 2\r\n  PRINT\r\nNEXT\r\n"},
    {"BlanksAroundAByteOrderMarkAreTheFirstLinesLeadingBlanks", " \t\xEF\xBB\xBF  PRINT\n",
     "\xEF\xBB\xBFPRINT\n"},
    {"ByteOrderMarkBeforeTheSeparatorOfAFirstLineHeader", "\xEF\xBB\xBFSUB A\nEND SUB\n",
     "\xEF\xBB\xBF'----\nSUB A\n'----\nEND SUB\n", with_separators()},
    {"SeparatorsTakeTheHeadersLineEnd", "SUB A\r\nEND SUB\r\nSUB B\nEND SUB",
     "'----\r\nSUB A\r\n'----\r\nEND SUB\r\n'----\nSUB B\n'----\nEND SUB", with_separators()},
    {"HeaderOnTheLastLineWithoutLineEnd", "PRINT\r\nSUB A: END SUB",
     "PRINT\r\n'-------------\r\nSUB A: END SUB", with_separators()},
    {"CtrlZAloneOnALineIsIndented", "FOR I = 1 TO 2\r\n\x1A\r\nNEXT\r\n\x1A",
     "FOR I = 1 TO 2\r\n  \x1A\r\nNEXT\r\n\x1A"},
    {"LoneCrIsAByteOfItsLine", "FOR I = 1 TO 2\rPRINT\nPRINT \r X\nNEXT\n",
     "FOR I = 1 TO 2\rPRINT\n  PRINT \r X\nNEXT\n"},
    {"BlanksAfterACrBeforeAnLfAreKept", "FOR I = 1 TO 2\nPRINT\r  \n  \r \nNEXT\r  ",
     "FOR I = 1 TO 2\n  PRINT\r  \n  \r \nNEXT\r"},
    {"BlanksAfterACrBeforeCrLfGo", "PRINT\r  \r\n", "PRINT\r\r\n"},
    {"TrailingBlanksInAStringNotClosedStay", "PRINT \"a  \n  PRINT \"a\"  \nPRINT \"b\t \r\n",
     "PRINT \"a  \nPRINT \"a\"\nPRINT \"b\t \r\n"},
    {"TrailingBlanksAfterAQuoteInACommentGo", "PRINT ' \"a  \nREM \"b  \n",
     "PRINT ' \"a\nREM \"b\n"},
    {"OtherBytesKept", "FOR I = 1 TO 2\n\xFCPRINT \"\xE9\x80\"\f\nNEXT\n",
     "FOR I = 1 TO 2\n  \xFCPRINT \"\xE9\x80\"\f\nNEXT\n"},
    {"LongLine", "FOR I = 1 TO 2\nPRINT \"" + std::string(100000, 'x') + "\"\nNEXT\n",
     "FOR I = 1 TO 2\n  PRINT \"" + std::string(100000, 'x') + "\"\nNEXT\n"},
};
INSTANTIATE_TEST_SUITE_P(LineEnds, Bytes, ::testing::ValuesIn(byte_rows),
                         [](const auto& info) { return std::string(info.param.name); });

// The options ask for separators, and the second text holds a FOR that is left open and would be
// warned about in a program. Neither may have an effect once a NUL byte is found.
TEST(BinaryInput, ComesBackUnchanged) {
  // The lengths are given because a std::string made from a literal alone ends at the first NUL
  // byte, and the texts would then no longer be binary.
  const std::string saves[] = {std::string("\xFC\x00\x01\x02  FOR\r\n", 9),
                               std::string("FOR I = 1 TO 2\n  PRINT\n\0\n", 26)};
  for (const std::string& save : saves) {
    const FormatResult result = format_source(save, with_separators());
    EXPECT_TRUE(result.binary);
    EXPECT_EQ(result.text, save);
    EXPECT_TRUE(result.warnings.empty());
    EXPECT_TRUE(result.origin.empty());
  }
  // The counterpart: an ordinary text must not be taken for a binary one, or the checks above
  // could pass for every input.
  EXPECT_FALSE(format_source("PRINT\n", {}).binary);
}

TEST(Origin, MapsEachOutputLineToItsInputLine) {
  const FormatResult result =
      format_source("'--\nSUB A\nPRINT\nEND SUB\n\nSUB B\nEND SUB", with_separators());
  EXPECT_EQ(result.text, "'----\nSUB A\n'----\n  PRINT\nEND SUB\n\n'----\nSUB B\n'----\nEND SUB");
  EXPECT_EQ(result.origin, (std::vector<std::size_t>{1, 2, 0, 3, 4, 5, 0, 6, 0, 7}));
}

// -3 is taken as 0 and 40 as 16, the value of largest_indent. The expected count is written as a
// number, so raising the limit makes this test fail.
TEST(Options, IndentOutsideItsRangeIsClamped) {
  EXPECT_EQ(format_source("DO\nX\nLOOP\n", indented(-3)).text, "DO\nX\nLOOP\n");
  EXPECT_EQ(format_source("DO\nX\nLOOP\n", indented(40)).text,
            "DO\n" + std::string(16, ' ') + "X\nLOOP\n");
}

// ---------------------------------------------------------------------------------------------
// Properties, over the example program and over generated ones.

std::string read_file(const std::string& path) {
  // Binary mode keeps CR LF as it is on systems where text mode would turn it into LF; the
  // searches for "\r\n" in the example program depend on that. A file that can't be opened gives
  // an empty string, which the caller has to check for.
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// The program's path comes from a macro that must expand to a string literal, as it is joined to
// the file name by the compiler.
TEST(ExampleProgram, LaidOutByItsBlocksWithEveryOptionSet) {
  const std::string demo = read_file(VELT_EXAMPLES_DIR "/DEMO.BAS");
  // Guards against a wrong path: the layout of an empty text is empty, and the loop below would
  // find nothing to complain about.
  ASSERT_FALSE(demo.empty());
  for (const FormatOptions& options : every_option_set()) {
    // Names four of the options, so option sets that differ only in others, such as the placement
    // of labels, look alike in a failure message.
    SCOPED_TRACE(testing::Message()
                 << "indent " << options.indent << " tabs " << options.tabs << " separators "
                 << options.separators << " flat " << options.flat_procedures);
    const FormatResult result = format_source(demo, options);
    EXPECT_TRUE(result.warnings.empty());
    expect_only_layout_changed(demo, result, options);
    // Looks at each output line by how it begins once its blanks are removed. DECLARE SUB is left
    // out since it begins with DECLARE. Equality with the trimmed text means column 0 and also no
    // blanks at the end.
    for (const TextLine& line : lines_of_text(result.text)) {
      const std::string_view text = without_outer_blanks(line.content);
      if (text.starts_with("SUB ") || text.starts_with("FUNCTION ") ||
          text.starts_with("END SUB") || text.starts_with("END FUNCTION")) {
        EXPECT_EQ(line.content, text) << "a procedure line stands in the first column";
      }
    }
  }
  // The default options, to pin actual lines in addition to the general properties, which would
  // also hold if nothing had been indented.
  const FormatResult two = format_source(demo, {});
  const std::string text = two.text;
  // The "\r\n" at the front ties the match to the start of a line; without it a SELECT CASE that
  // is indented would match as well. CASE must stand at level 1 and its body at 2.
  EXPECT_NE(text.find("\r\nSELECT CASE Total\r\n  CASE IS < 0\r\n    PRINT \"below zero\"\r\n"),
            std::string::npos);
  EXPECT_NE(
      text.find("\r\n  FOR Row = 1 TO N\r\n    FOR Col = 1 TO N\r\n      PRINT Row * Col;\r\n"),
      std::string::npos);
}

// Compares with an expected layout that the generator supplies, so it checks the right indentation
// and not merely that nothing else changed.
TEST(GeneratedPrograms, ComeOutInTheLayoutOfTheirBlocks) {
  const std::vector<FormatOptions> option_sets = every_option_set();
  for (unsigned seed = 1; seed <= 200; ++seed) {
    // Steps through the option sets with the seed, so that 200 programs cover them in turn without
    // laying out every program with every set. A seed names both the program and its options.
    const FormatOptions& options = option_sets[seed % option_sets.size()];
    // The options go to the generator too, because the expected text depends on them.
    const GeneratedProgram program = generated_program(seed, options);
    const FormatResult result = format_source(program.input, options);
    // The ASSERT ends the test at the first seed that fails; otherwise one broken rule could fill
    // the output with up to 200 whole programs.
    ASSERT_EQ(result.text, program.expected) << "seed " << seed;
    // The generated programs close all their blocks, so a warning here means that the blocks were
    // misread even if the indentation came out right.
    EXPECT_TRUE(result.warnings.empty()) << "seed " << seed;
    expect_only_layout_changed(program.input, result, options);
  }
}

// Random tokens have no expected layout and may give any warnings, so neither is looked at. What
// must hold for any input is checked: nothing beyond the layout changes, and a second run gives
// the same bytes.
TEST(TokenSoup, OnlyTheLayoutChangesAndASecondRunChangesNothing) {
  const std::vector<FormatOptions> option_sets = every_option_set();
  for (unsigned seed = 1; seed <= 3000; ++seed) {
    const std::string input = token_soup(seed);
    const FormatOptions& options = option_sets[seed % option_sets.size()];
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    expect_only_layout_changed(input, format_source(input, options), options);
    // An ASSERT inside expect_only_layout_changed returns from that function alone, so the loop
    // has to stop itself. Without this a single fault could be reported for thousands of seeds.
    if (HasFailure()) break;
  }
}

// ---------------------------------------------------------------------------------------------
// A text fed a piece at a time comes out as the whole text does, wherever it is cut.

/// Runs the tasks it is given last first: a runner may run them in any order.
void run_backwards(std::size_t count, const std::function<void(std::size_t)>& task) {
  // The test and the decrement are one expression, since the unsigned counter can't go below zero:
  // a count of 3 runs 2, 1, 0 and a count of 0 runs nothing. All tasks run on the calling thread,
  // so a wrong reliance on their order fails in the same way on every run.
  for (std::size_t i = count; i-- > 0;) task(i);
}

/// What a SourceFormatter makes of `text` fed in pieces of `size` bytes, the output buffer
/// emptied after each, as a reader and a writer of files do. Each piece is in a buffer that the
/// next overwrites (with a runner, the one after the next, as a runner may need the piece
/// until then). With a `chunk_bound`, the layout is also taken in chunks of about that many
/// bytes as it comes, each of whole lines.
FormatResult formatted_in_pieces(std::string_view text, const FormatOptions& options,
                                 std::size_t size, bool keep_origin = true,
                                 const SourceFormatter::TaskRunner& runner = {},
                                 std::size_t chunk_bound = 0) {
  // No edits are asked for, and the notes are not fetched, so those two members of the result stay
  // empty. Callers can compare text, warnings, origins and the binary flag.
  SourceFormatter formatter(options, keep_origin, runner);
  FormatResult result;
  // Zero means that no sink is set, and the layout then comes back through `out` alone.
  if (chunk_bound != 0) {
    formatter.hand_over_chunks(
        [&result](std::string& chunk) {
          // A chunk ends where a line does, or after the byte order marks before line 1.
          EXPECT_TRUE(chunk.empty() || chunk.back() == '\n' || chunk.ends_with(bom)) << chunk;
          // The sink and the code after feed() append to the same string. The order comes out
          // right because the chunks are handed over during the call and what is left in `out` is
          // added after it. No lock is needed as long as the runner stays on the calling thread,
          // as run_backwards does.
          result.text += chunk;
          chunk.clear();
        },
        chunk_bound);
  }
  // Two buffers, because with a runner a piece is still being read while the next one arrives. The
  // NUL bytes they start with are not fed: assign() replaces them before a piece is passed on.
  std::string pieces[2] = {std::string(size, '\0'), std::string(size, '\0')};
  std::string out;
  std::size_t turn = 0;
  // `size` must not be 0, or the loop would not advance. An empty text feeds nothing and goes
  // straight to finish(), which has to cope with that.
  for (std::size_t at = 0; at < text.size(); at += size) {
    std::string& piece = pieces[turn];
    piece.assign(text.substr(at, size));
    formatter.feed(piece, out);
    // With a runner, the piece just fed must stay intact until the next feed(), so the other
    // buffer is the one to overwrite. Piece 0 is in buffer 0, and then buffer 1 is spoiled; piece
    // 1 goes into buffer 1, and then buffer 0 is spoiled, whose layout has been appended by now.
    if (runner) turn ^= 1;
    // Fills the buffer that is no longer needed with question marks. If the formatter kept a view
    // into it instead of a copy, they would turn up in the layout and the comparison would fail.
    pieces[turn].assign(size, '?');
    result.text += out;
    out.clear();
  }
  // Needed even if every piece ended in a line feed: held comments, a continued statement and,
  // with a runner, the whole last piece are still inside.
  formatter.finish(out);
  result.text += out;
  result.binary = formatter.binary();
  // The warnings are taken after finish(), because the blocks left open are found there.
  result.warnings = formatter.take_warnings();
  result.origin = formatter.take_origin();
  return result;
}

/// `head`, then `count` times `line`, then `tail`: a statement continued over many lines.
std::string long_statement(const std::string& head, const std::string& line, std::size_t count,
                           const std::string& tail) {
  // Nothing here depends on continuation: with empty heads and other lines it also builds deeply
  // nested blocks, by joining one call for the openers and one for the closers.
  std::string text = head;
  for (std::size_t i = 0; i < count; ++i) text += line;
  return text + tail;
}

/// Every text of the tables, the example program, generated programs and token soups, with
/// the options each is laid out with.
std::vector<std::pair<std::string, FormatOptions>> texts_to_cut() {
  std::vector<std::pair<std::string, FormatOptions>> texts;
  // The arrays have different lengths and so different types; as spans they can stand in one list
  // and share the loop.
  for (const std::span<const Row> rows :
       {std::span<const Row>(block_rows), std::span<const Row>(statement_rows),
        std::span<const Row>(option_rows), std::span<const Row>(placement_rows),
        std::span<const Row>(warning_rows)}) {
    for (const Row& row : rows) texts.emplace_back(lf_lines(row.input), row.options);
  }
  for (const LeadRow& row : lead_rows) {
    // `false` takes the comments at their written columns. The laid-out form would hardly test
    // anything, as its lines are already in place.
    texts.emplace_back(lf_lines(comments_before(row, false)), FormatOptions{});
  }
  // Comment lines held across many pieces, and more of them than are held.
  for (const std::size_t comments : {std::size_t{40}, std::size_t{4100}}) {
    // 4100 lines are more than the 4096 that wait for the next code line, while 40 all fit. Cut
    // into small pieces, either run spans many calls of feed().
    std::string text = "IF A THEN\n";
    // Every third line, beginning with the first, is blank and ends in LF; the others are comments
    // that end in CR LF. A held line must therefore keep its own line end.
    for (std::size_t i = 0; i < comments; ++i) text += i % 3 == 0 ? "\n" : " ' c\r\n";
    texts.emplace_back(text + "ELSE\nEND IF\n", with_separators());
  }
  for (const BytesRow& row : byte_rows) texts.emplace_back(row.input, row.options);
  const std::vector<FormatOptions> option_sets = every_option_set();
  const std::string demo = read_file(VELT_EXAMPLES_DIR "/DEMO.BAS");
  // The example program comes once for each option set, whereas a generated program gets a single
  // set.
  for (const FormatOptions& options : option_sets) texts.emplace_back(demo, options);
  // Forty seeds instead of the hundreds above, because each text here is laid out many times, once
  // for each size, bound and runner in the tests that use it.
  for (unsigned seed = 1; seed <= 40; ++seed) {
    const FormatOptions& options = option_sets[seed % option_sets.size()];
    texts.emplace_back(generated_program(seed, options).input, options);
    texts.emplace_back(token_soup(seed), options);
  }
  // Cuts inside a byte order mark, a CR LF, a continued statement and a header's separators.
  texts.emplace_back(std::string(" \t") + std::string(bom) + " " + std::string(bom) +
                         "SUB A _\r\n  (B)\r\n'---\r\n  PRINT\r\nEND SUB\r\n",
                     with_separators());
  // A text with no line at all, just the mark. Even with separators asked for, nothing may be put
  // before or after it.
  texts.emplace_back(std::string(bom), with_separators());
  // A continued line of 200 blanks and a mark: with pieces up to 100 bytes at least one piece is
  // blanks alone. The last line has no line end, so it is completed by finish().
  texts.emplace_back("FOR I = 1 TO 2 _\n" + std::string(200, ' ') + "_\n STEP 2\nNEXT",
                     FormatOptions{});
  // Statements longer than is held: by lines, with a NEXT's variable read before the cut, and
  // by bytes.
  for (const char* variable : {"I", "K"}) {
    texts.emplace_back(
        long_statement(std::string("FOR J = 1 TO 2\n FOR I = 1 TO 2\n  NEXT ") + variable + " _\n",
                       "\t_\n", 5000, "  , J\n"),
        continued_one_deeper());
  }
  // Here the bytes run out before the lines do: 700 lines are far fewer than 4096, but at 103
  // bytes each, blanks and line end aside, they come to 72,100, more than 65,536.
  texts.emplace_back(long_statement("IF A THEN\n   PRINT _\r\n",
                                    "    " + std::string(100, 'x') + ", _\r\n", 700, "  1\r\n") +
                         "END IF\r\n",
                     with_tabs());
  return texts;
}

TEST(Pieces, WhereverTheTextIsCutTheResultIsTheWholeTextsResult) {
  // Pieces of 1 byte put a cut between every two bytes, so each CR LF, byte order mark and keyword
  // is split at every place it can be. With 4096 many of the short texts arrive in one piece,
  // which leaves the work to finish().
  const std::size_t sizes[] = {1, 2, 3, 5, 8, 13, 63, 64, 65, 100, 4096};
  for (const auto& [text, options] : texts_to_cut()) {
    // Laid out once and used as the reference for all the sizes. This test can't tell whether the
    // layout is right, just that cutting the text does not change it.
    const FormatResult whole = format_source(text, options);
    for (const std::size_t size : sizes) {
      SCOPED_TRACE(testing::Message()
                   << "pieces of " << size << " of \"" << text.substr(0, 40) << "\"");
      const FormatResult cut = formatted_in_pieces(text, options, size);
      // An ASSERT, because after a different text the warnings and origins would differ too and
      // hide the first cause.
      ASSERT_EQ(cut.text, whole.text);
      EXPECT_EQ(cut.warnings, whole.warnings);
      EXPECT_EQ(cut.origin, whole.origin);
      EXPECT_FALSE(cut.binary);
    }
    // Without `keep_origin` no origins may come back, though the text is still laid out in pieces.
    EXPECT_TRUE(formatted_in_pieces(text, options, 7, false).origin.empty());
  }
}

TEST(Pieces, TakenInChunksAsTheyComeTheLayoutIsTheSame) {
  std::vector<std::pair<std::string, FormatOptions>> texts = texts_to_cut();
  // Deeply nested blocks, whose layout is many times the size of the text.
  for (const int indent : {2, 16}) {
    FormatOptions options;
    options.indent = indent;
    // The 300 END IF close all 300 blocks, so the last line, PRINT without a line end, is back at
    // level 0. The openers end in LF and the closers in CR LF.
    texts.emplace_back(
        long_statement("", "IF A THEN\n", 300, "") + long_statement("", "END IF\r\n", 300, "PRINT"),
        options);
  }
  for (const auto& [text, options] : texts) {
    const FormatResult whole = format_source(text, options);
    // Three sizes, three bounds and two ways of reading make 18 runs for each text. With a bound
    // of 1 any line passes it, so the layout is handed over in the smallest chunks it allows.
    for (const std::size_t size : {std::size_t{1}, std::size_t{13}, std::size_t{4096}}) {
      for (const std::size_t bound : {std::size_t{1}, std::size_t{100}, std::size_t{5000}}) {
        for (const bool runner : {false, true}) {
          SCOPED_TRACE(testing::Message() << "pieces of " << size << ", chunks of " << bound
                                          << (runner ? ", with a runner" : "") << " of \""
                                          << text.substr(0, 40) << "\"");
          // The null pointer becomes an empty std::function, which the helper and the formatter
          // take as no runner. The bound is passed last, after `keep_origin`, which must be true
          // for the comparison of origins below.
          const FormatResult cut = formatted_in_pieces(text, options, size, true,
                                                       runner ? run_backwards : nullptr, bound);
          ASSERT_EQ(cut.text, whole.text);
          EXPECT_EQ(cut.warnings, whole.warnings);
          EXPECT_EQ(cut.origin, whole.origin);
        }
      }
    }
  }
}

TEST(Pieces, ChunksHoldNoMoreThanTheirBoundAndALine) {
  // 300 nested blocks at 16 blanks a level: about 1.4 MB of layout from 6 KB of text.
  FormatOptions options;
  // The blanks alone come to 1,435,200: levels 0 to 299 occur twice, once going in and once coming
  // out, and 299 * 300 * 16 is that sum.
  options.indent = 16;
  const std::string text =
      long_statement("", "IF A THEN\n", 300, "") + long_statement("", "END IF\n", 300, "");
  const std::string whole = format_source(text, options).text;
  // Makes sure that the layout is far larger than both bounds. If it fitted into one chunk, the
  // checks on chunk size would pass without testing anything.
  ASSERT_GT(whole.size(), 1000000u);
  for (const std::size_t bound : {std::size_t{1000}, std::size_t{1} << 16}) {
    SourceFormatter formatter(options);
    std::size_t largest = 0;
    std::string joined;
    // Records the largest chunk and empties it, so that each call sees only what was added since
    // the one before.
    formatter.hand_over_chunks(
        [&](std::string& chunk) {
          largest = std::max(largest, chunk.size());
          joined += chunk;
          chunk.clear();
        },
        bound);
    std::string out;
    // The whole text in one piece: the bound must hold inside a single feed(), not merely between
    // two of them.
    formatter.feed(text, out);
    formatter.finish(out);
    joined += out;
    EXPECT_EQ(joined, whole);
    // Shows that the sink was called with something in it. A formatter that ignored it would leave
    // `largest` at 0 and pass the upper limit below.
    EXPECT_GT(largest, 0u);
    // The longest line is 299 levels deep.
    EXPECT_LE(largest, bound + 300 * 16);
    // What is left in `out` for the caller keeps to the same limit. A chunk is handed over at the
    // end of a line once it passes the bound, so it can exceed it by one line at most: 299 * 16
    // blanks and the 10 bytes of "IF A THEN" with its LF are 4794, just under 300 * 16 = 4800.
    EXPECT_LE(out.size(), bound + 300 * 16);
  }
  // A sink that keeps what it is given (as printing does) gets the layout whole.
  SourceFormatter formatter(options);
  // Counts the calls, since a sink that does nothing would otherwise leave no trace of having run.
  std::size_t calls = 0;
  // This sink leaves the string as it is, so the formatter has to go on appending to it. Clearing
  // it after the call would lose layout that nobody has taken.
  formatter.hand_over_chunks([&calls](std::string&) { ++calls; }, 1000);
  std::string out;
  formatter.feed(text, out);
  formatter.finish(out);
  EXPECT_EQ(out, whole);
  EXPECT_GT(calls, 0u);
}

TEST(Pieces, ReadInPartsByARunnerTheResultIsTheSame) {
  // Long texts, so that a piece holds many parts, cut into pieces of several sizes.
  std::vector<std::pair<std::string, FormatOptions>> texts = texts_to_cut();
  const std::vector<FormatOptions> option_sets = every_option_set();
  // Twelve long texts, each of 600,000 bytes or more, with one option set apiece.
  for (unsigned seed = 1; seed <= 12; ++seed) {
    std::string text;
    const FormatOptions& options = option_sets[seed % option_sets.size()];
    for (unsigned part = 0; text.size() < 600000; ++part) {
      // The generator's seed is made of both numbers, so the programs within a text differ from
      // each other, as do those of different texts.
      text += generated_program(seed * 1000 + part, options).input;
      // Parts 3, 10, 17 and so on are followed by random tokens. These may leave blocks, strings
      // or statements open, so the programs after them begin in states that a well-formed text
      // would not give.
      if (part % 7 == 3) text += token_soup(seed + part);
    }
    texts.emplace_back(std::move(text), options);
  }
  for (const auto& [text, options] : texts) {
    const FormatResult whole = format_source(text, options);
    // 13 bytes make pieces shorter than many lines; 100,000 cut a long text into several; a piece
    // of 1 << 20 can take in a whole one, and its layout then comes from finish(), as there is no
    // second feed().
    for (const std::size_t size : {std::size_t{13}, std::size_t{100000}, std::size_t{1} << 20}) {
      SCOPED_TRACE(testing::Message()
                   << "pieces of " << size << " of \"" << text.substr(0, 40) << "\"");
      // The runner runs the tasks from the last to the first, so a part must not need the result
      // of the part before it while it is being read.
      const FormatResult cut = formatted_in_pieces(text, options, size, true, run_backwards);
      ASSERT_EQ(cut.text, whole.text);
      EXPECT_EQ(cut.warnings, whole.warnings);
      EXPECT_EQ(cut.origin, whole.origin);
    }
  }
  // The NUL byte lies 250,000 bytes into the piece, well away from its start. binary() is asked
  // right after feed(), without finish(): it has to be known even though, with a runner, the
  // piece's layout is put off.
  std::string save(300000, ' ');
  save[250000] = '\0';
  SourceFormatter formatter({}, false, run_backwards);
  std::string out;
  formatter.feed(save, out);
  EXPECT_TRUE(formatter.binary());
}

TEST(LongStatements, KeepTheirIndentationPastWhatIsHeldAndANoteSaysSo) {
  // Describes a continued line and the line at which the limit is reached, counted from 1 in the
  // whole text.
  struct LongRow {
    const char* name;
    std::string line;  // continued, 6000 times
    std::size_t cut;   // the line of the text the statement is cut after
  };
  const LongRow rows[] = {
      // The statement begins on line 3 with a core of 10 bytes; each line after adds 203.
      {"ByLines", "      2, _\n", 3 + 4095},
      {"ByBytes", "      " + std::string(200, 'x') + ", _\n", 3 + (65536 - 10 + 202) / 203},
  };
  for (const LongRow& row : rows) {
    SCOPED_TRACE(row.name);
    // PRINT is written at column 1 but belongs at level 2. The wrong column is needed: were it
    // already in place, the lines before the cut would not move, and they could not be told from
    // those after it.
    const std::string text = long_statement("SUB A\n  IF X THEN\n PRINT 1, _\n", row.line, 6000,
                                            "  3\n  END IF\nEND SUB\n");
    // The two placements reach the cut in different ways: the first moves the lines by three
    // columns, from 1 to 4, and the second sets them three tabs deep. The limit must be the same
    // for both.
    for (const FormatOptions& options : {FormatOptions{}, continued_one_deeper(true)}) {
      const FormatResult result = format_source(text, options);
      EXPECT_TRUE(result.warnings.empty());
      // One note for the statement, not one for each of the thousands of lines after the cut. The
      // ASSERT protects the indexing below.
      ASSERT_EQ(result.notes.size(), 1u);
      EXPECT_EQ(result.notes[0].line, row.cut);
      EXPECT_EQ(result.notes[0].message,
                "this statement goes on for more than 4096 lines or 64 KB: the lines after "
                "this one keep their indentation as written");
      const std::vector<std::string_view> input = split_lines(text);
      const std::vector<std::string_view> output = split_lines(result.text);
      // Neither option set adds separators, so input and output lines have the same indexes. The
      // ASSERT keeps the loops below inside both vectors.
      ASSERT_EQ(output.size(), input.size());
      // Up to the cut the continuation option places the lines; after it they are as written.
      EXPECT_NE(output[row.cut - 1], input[row.cut - 1]);
      // `row.cut` counts from 1, so as an index it is the first line after the cut. The loop stops
      // before the last two lines, END IF and END SUB, which are new statements and laid out
      // normally.
      for (std::size_t line = row.cut; line < input.size() - 2; ++line) {
        ASSERT_EQ(output[line], input[line]) << line + 1;
      }
      // Of the 3 + 6000 + 1 + 2 = 6006 lines this is number 6005. The block structure has to
      // survive the cut: END IF is back at level 1, as if the statement had been laid out whole.
      EXPECT_EQ(output[input.size() - 2], options.tabs ? "\tEND IF\n" : "  END IF\n");
      // The second run cuts at the same line, since neither limit counts the indentation that the
      // first run changed.
      EXPECT_EQ(format_source(result.text, options).text, result.text);
      EXPECT_EQ(change_beyond_layout(text, result, options), "");
      // 4097 bytes make cuts that fall at changing places in the lines, and 1 << 20 is larger than
      // either row's text apart from the one of long lines, which is spread over two pieces.
      for (const std::size_t size : {std::size_t{1}, std::size_t{4097}, std::size_t{1} << 20}) {
        for (const bool runner : {false, true}) {
          const FormatResult cut =
              formatted_in_pieces(text, options, size, true, runner ? run_backwards : nullptr);
          ASSERT_EQ(cut.text, result.text) << size;
          EXPECT_EQ(cut.warnings, result.warnings);
          EXPECT_EQ(cut.origin, result.origin);
        }
      }
    }
  }
}

// Read by a runner, the inside of each part's lines is rewritten ahead from a guess of the
// state the part begins in: no TYPE open, and $NOPREFIX as laid out before. Where the guess is
// wrong (a $NOPREFIX or a TYPE earlier in the text, a TYPE's field spelled like a keyword, a
// statement cut and read on, lines between $FORMAT:OFF and $FORMAT:ON), the result is still
// the one read without a runner.
TEST(Pieces, TheInsideOfLinesRewrittenAheadIsTheSame) {
  // A block has 109 bytes and touches what a rewriting has to know: a name with and without its
  // underscore, words in a string, and fields spelled like the keywords TYPE and NEXT.
  const std::string block =
      "x=keyhit:print   _keyhit\nif a then  b=1 else  print \"a:b\"\n"
      "TYPE t\n  Type   AS INTEGER\n  Next AS LONG\nEND TYPE\n";
  std::string text;
  // 3000 blocks are 327,000 bytes, more than three pieces of 100,000, so some pieces lie wholly
  // within this stretch.
  for (int i = 0; i < 3000; ++i) text += block;
  // From here on the state differs from that of the first stretch. The same blocks follow once
  // more, so a part read with the old state would show up as different text.
  text += "$NOPREFIX\n";
  for (int i = 0; i < 3000; ++i) text += block;
  text += "type wide\n";
  // 4000 lines of 34 bytes make 136,000, more than a piece of 100,000. At least one such piece
  // therefore begins inside the TYPE, where PRINT and CASE are names of fields.
  for (int i = 0; i < 4000; ++i) text += "  print   as integer:case AS long\n";
  text += "end type\n'$format:off\nx=keyhit\n'$format:on\nprint   1+ _\n";
  // 5000 continued lines pass the limit of 4096, so the statement is cut and the rest read on as
  // its continuation, not as new statements.
  for (int i = 0; i < 5000; ++i) text += "  keyhit+ _\n";
  text += "  2\n";
  for (int i = 0; i < 3000; ++i) text += block;
  for (const KeywordCase letter_case :
       {KeywordCase::keep, KeywordCase::upper, KeywordCase::camel}) {
    for (const Spacing spacing : {Spacing::keep, Spacing::normal}) {
      // The members that are not named keep their defaults. Nine layouts are not needed: three
      // spellings and two spacings make six option sets.
      const FormatOptions options{.keyword_case = letter_case, .spacing = spacing};
      const FormatResult whole = format_source(text, options);
      // With both options at keep the inside of lines is left alone, so a difference is asked for
      // in the other cases. It shows that something was in fact rewritten and that equal results
      // below mean more than two untouched texts.
      if (letter_case != KeywordCase::keep || spacing != Spacing::keep) {
        EXPECT_NE(whole.text, text);
      }
      for (const std::size_t size : {std::size_t{100000}, std::size_t{1} << 20}) {
        const FormatResult cut = formatted_in_pieces(text, options, size, true, run_backwards);
        // Compared with == inside EXPECT_TRUE, since EXPECT_EQ would print both texts, of more
        // than a million bytes each, on a failure. The size also means that pieces of 1 << 20
        // still divide the text in two.
        EXPECT_TRUE(cut.text == whole.text) << "pieces of " << size;
        EXPECT_EQ(cut.warnings, whole.warnings);
      }
    }
  }
}

TEST(Pieces, ANulByteInAnyPieceMakesTheTextBinary) {
  // The NUL is added as a character, as a literal that held it would end there when turned into a
  // string.
  const std::string save = std::string("FOR I = 1 TO 2\n  PRINT\n") + '\0' + "\n";
  // The NUL is byte 23, counted from 0. With pieces of 1 it is a piece by itself, with 4 it is the
  // last byte of the sixth piece, and with 100 it comes together with the whole text.
  for (const std::size_t size : {1, 4, 100}) {
    SourceFormatter formatter({}, false);
    std::string out;
    for (std::size_t at = 0; at < save.size(); at += size) {
      formatter.feed(std::string_view(save).substr(at, size), out);
    }
    // Lines before the NUL may have been written already, so `out` need not be empty. What counts
    // is that finish() adds nothing, and for that the size is enough.
    const std::size_t before_finish = out.size();
    formatter.finish(out);
    EXPECT_TRUE(formatter.binary());
    EXPECT_EQ(out.size(), before_finish) << "nothing is appended once the text is binary";
    // The FOR is left open, which finish() would report for a program. For a binary text it must
    // keep quiet.
    EXPECT_TRUE(formatter.warnings().empty());
  }
}

}  // namespace
}  // namespace velt

namespace velt {
namespace {

/// `text` with `edits` made to its lines; "" where the edits are out of order or overlap.
std::string with_edits(std::string_view text, const std::vector<LineEdit>& edits) {
  // An independent reading of what edits mean, using the formatter for nothing but the division
  // into lines. The tests compare its result with the layout.
  const std::vector<std::string_view> lines = split_lines(text);
  std::string result;
  std::size_t next = 1;  // the first line not given yet
  for (const LineEdit& edit : edits) {
    // An edit may begin at `next` but not before it, so an insertion before a line can be followed
    // by a replacement of that line. The + 1 allows an insertion at the very end: with 3 lines,
    // first 4 and count 0 gives 4 and passes, while count 1 gives 5 and is refused.
    if (edit.first < next || edit.first + edit.count > lines.size() + 1) return "";
    // Copies the lines that no edit touches, up to the edit. Line numbers count from 1 and the
    // vector from 0, hence the - 1.
    for (; next < edit.first; ++next) result += lines[next - 1];
    result += edit.lines;
    // An insertion has count 0 and leaves `next` where it is, so the line it stands before is
    // still copied. A replacement steps over the lines it replaces.
    next += edit.count;
  }
  // Whatever follows the last edit stays as it was; without edits this copies the whole text.
  for (; next <= lines.size(); ++next) result += lines[next - 1];
  return result;
}

// Applying the edits to the input must give the layout. That is checked for edits from a whole
// text and for those collected over many calls.
TEST(LineEdits, TurnTheTextIntoItsLayoutWholeAndInPieces) {
  for (const auto& [text, options] : texts_to_cut()) {
    SCOPED_TRACE(text.substr(0, 60));
    const FormatResult whole = format_source_with_edits(text, options);
    if (whole.binary) continue;
    // Asking for edits must not change the layout itself, so it is compared with the one made
    // without them.
    EXPECT_EQ(whole.text, format_source(text, options).text);
    EXPECT_EQ(with_edits(text, whole.edits), whole.text);
    for (const LineEdit& edit : whole.edits) {
      // Each line replaced by one, but a last line of blanks removed.
      const std::size_t lines = split_lines(edit.lines).size();
      // More or fewer lines than were replaced are allowed in a single case, so the checks inside
      // ask for one line and for the last one. Separators must come as insertions of their own and
      // not hidden in a replacement.
      if (edit.count > 0 && lines != edit.count) {
        EXPECT_EQ(edit.count, 1u);
        EXPECT_EQ(edit.first, split_lines(text).size());
      }
      // An edit that neither replaces nor inserts anything would do no harm to the result, but a
      // caller would show it as a change.
      if (edit.count == 0) {
        EXPECT_GT(lines, 0u);
      }
    }
    for (const std::size_t size : {std::size_t{1}, std::size_t{64}, std::size_t{4096}}) {
      // Origins are off and edits on, which shows that the edits do not depend on the origins
      // being kept.
      SourceFormatter formatter(options, false, {}, true);
      std::vector<LineEdit> edits;
      std::string out;
      // The edits are those of the lines, whether the layout is taken in chunks or not.
      if (size == 64) formatter.hand_over_chunks([](std::string& chunk) { chunk.clear(); }, 10);
      for (std::size_t at = 0; at < text.size(); at += size) {
        formatter.feed(std::string_view(text).substr(at, size), out);
        // Taken after each piece, so each call has to give just the edits since the last one. An
        // edit given twice would be out of order and make with_edits return an empty text.
        for (LineEdit& edit : formatter.take_edits()) edits.push_back(std::move(edit));
      }
      formatter.finish(out);
      // finish() lays out what was held back, so it can bring edits too; without this call the
      // last lines of most pieced texts could be missing.
      for (LineEdit& edit : formatter.take_edits()) edits.push_back(std::move(edit));
      // Compared by what the edits make of the text, not as lists: a cut between two changed lines
      // may divide one edit into two without changing the outcome.
      ASSERT_EQ(with_edits(text, edits), whole.text) << size;
      EXPECT_TRUE(formatter.origin().empty());
    }
  }
  // The text is already laid out, with CR LF and no final line end, and must give no edit at all,
  // not one that replaces lines by themselves.
  const FormatResult tidy = format_source_with_edits("SUB A\r\n  PRINT\r\nEND SUB", {});
  EXPECT_TRUE(tidy.edits.empty());
  const FormatResult untidy = format_source_with_edits("SUB A\n PRINT\n X\nEND SUB\n ", {});
  EXPECT_EQ(untidy.edits, (std::vector<LineEdit>{{2, 2, "  PRINT\n  X\n"}, {5, 1, ""}}));
}

// A line inside the ranges is compared with the whole text's layout, a line outside with the
// input.
TEST(SomeLines, AreLaidOutAsInTheWholeTextAndTheOthersKeptByteForByte) {
  for (const auto& [text, options] : texts_to_cut()) {
    const FormatResult whole = format_source(text, options);
    if (whole.binary) continue;
    const std::vector<std::string_view> input = split_lines(text);
    const std::vector<std::string_view> output = split_lines(whole.text);
    const std::size_t count = input.size();
    // Without a range the text must come back as it is, and with one range over all lines it must
    // be the full layout. For an empty text the second range is 1 to 0 and holds no line.
    const std::vector<LineRange> none;
    const std::vector<LineRange> all{{1, count}};
    EXPECT_EQ(format_lines(text, options, none).text, text);
    EXPECT_EQ(format_lines(text, options, all).text, whole.text);
    if (whole.origin.empty()) continue;  // byte order marks alone: no line to lay out
    // A range that cuts the text at each line, and one line alone (at some lines of the long
    // texts).
    const std::size_t step = std::max<std::size_t>(1, count / 25);
    // The step keeps the number of ranges small: a text of 5000 lines is tried at every 200th
    // line, that is 25 times, and one of fewer than 50 lines at each.
    for (std::size_t line = 1; line <= count; line += step) {
      // The first range ends at the line and the second holds it alone. Between them they cut
      // comments from their keyword, headers from their separators and continued lines from their
      // statement, on one side or on both.
      for (const LineRange range : {LineRange{1, line}, LineRange{line, line}}) {
        SCOPED_TRACE(text + " lines " + std::to_string(range.first) + "-" +
                     std::to_string(range.last));
        const LineRange ranges[] = {range};
        const FormatResult some = format_lines(text, options, ranges);
        // The edits of a partial layout are held to the same meaning as those of a whole one.
        ASSERT_EQ(with_edits(text, some.edits), some.text);
        const std::vector<std::string_view> lines = split_lines(some.text);
        // The loop below reads the origin by the line's index, so there must be exactly one entry
        // for each output line.
        ASSERT_EQ(lines.size(), some.origin.size());
        for (std::size_t at = 0; at < lines.size(); ++at) {
          const std::size_t from = some.origin[at];
          // Takes two kinds of line together: inserted separators, with origin 0, and lines
          // outside the range. Separators have no input line to be compared with, hence the second
          // test inside.
          if (from == 0 || !range.holds(from)) {
            if (from != 0) {
              // Outside the range even blanks at the end of a line and wrong indentation must
              // stay, so the line is compared with the input, line end included.
              EXPECT_EQ(lines[at], input[from - 1]);
            }
            continue;
          }
          // Separators shift the output, so the line's place in the full layout is looked up by
          // its origin. An input line occurs there once at most, and `from` is not 0 here, so the
          // search can't stop at a separator.
          const auto in_whole = std::find(whole.origin.begin(), whole.origin.end(), from);
          ASSERT_NE(in_whole, whole.origin.end());
          // The index in the origins is also the index of the output line. The surrounding lines
          // are not laid out here, yet the level must be that of the whole text, so the blocks
          // before the range have to be read all the same.
          EXPECT_EQ(lines[at], output[static_cast<std::size_t>(in_whole - whole.origin.begin())]);
        }
      }
    }
  }
}

}  // namespace
}  // namespace velt
