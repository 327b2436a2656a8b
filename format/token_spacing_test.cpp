/*
 * Checks the blank layout of append_spaced_line with tables of input and expected lines, and with
 * programs generated from seeds. Each table runs through expect_spacing, which calls spaced() to
 * read tokens and lay them out, then spaces the expected line again to show it stays put. The
 * generated programs check the same stability on whole texts, and that spacing leaves the tokens
 * unchanged.
 */
#include "format/token_spacing.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "format/format_source.h"
#include "testing/program_generator.h"
#include "testing/spaced_program.h"
#include "testing/token_check.h"

namespace velt {
namespace {

struct Case {
  std::string_view input;
  std::string_view expected;
};

std::string spaced(std::string_view code) {
  std::vector<Token> tokens;
  // Without the keyword test, "CLS:" would read as a label and the missing gap after it would be
  // kept, giving "CLS:x = 1" for "CLS:x=1".
  read_tokens(code, tokens, WordTest(is_listed_keyword));
  std::string out;
  append_spaced_line(out, code, tokens);
  return out;
}

void expect_spacing(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(spaced(c.input), c.expected) << "input: " << c.input;
    EXPECT_EQ(spaced(c.expected), c.expected) << "spacing again: " << c.expected;
  }
}

TEST(TokenSpacing, PutsOneBlankBetweenWordsAndAroundBinaryOperators) {
  expect_spacing({
      {"x=a+b*c", "x = a + b * c"},
      {"x  =  a   MOD 3", "x = a MOD 3"},
      {"IF a>=1AND b<>2 THEN c=a\\b^2", "IF a >= 1 AND b <> 2 THEN c = a \\ b ^ 2"},
      {"END   IF", "END IF"},
      {"x=\"a\"+y$", "x = \"a\" + y$"},
  });
}

TEST(TokenSpacing, GluesCallsAndArraysToTheirParentheses) {
  expect_spacing({
      {"PRINT LEFT$ ( a$ ,1 )", "PRINT LEFT$(a$, 1)"},
      {"x ( 3 )=y ( 1, 2 )", "x(3) = y(1, 2)"},
      {"c=SCREEN (1,1)", "c = SCREEN(1, 1)"},
      {"ON TIMER (5) GOSUB Tick", "ON TIMER(5) GOSUB Tick"},
      {"ON KEY (1) GOSUB Hit", "ON KEY(1) GOSUB Hit"},
      {"x=a(1).y", "x = a(1).y"},
      {"x = ( ( a ) )", "x = ((a))"},
      {"CALL Foo ( )", "CALL Foo()"},
  });
}

// What stands before a name matters too: "x(3)" is glued as a call or array, but a name after SUB
// or FUNCTION keeps a blank before its parameters.
TEST(TokenSpacing, LeavesOneBlankAfterStatementAndClauseKeywords) {
  expect_spacing({
      {"IF(a)THEN PRINT(b)", "IF (a) THEN PRINT (b)"},
      {"CIRCLE(x,y),r", "CIRCLE (x, y), r"},
      {"DO WHILE(x)", "DO WHILE (x)"},
      {"LOOP UNTIL(x)AND(y)", "LOOP UNTIL (x) AND (y)"},
      {"SELECT CASE(x)", "SELECT CASE (x)"},
      {"FOR i=1 TO(n)STEP(2)", "FOR i = 1 TO (n) STEP (2)"},
      {"SUB Total(a,b)", "SUB Total (a, b)"},
      {"DECLARE FUNCTION Area!(r!)", "DECLARE FUNCTION Area! (r!)"},
  });
}

TEST(TokenSpacing, GluesStatementsThatTakeTheirArgumentInParentheses) {
  expect_spacing({
      {"KEY (1) ON", "KEY(1) ON"},
      {"STRIG (0) ON", "STRIG(0) ON"},
      {"PEN (0) OFF", "PEN(0) OFF"},
      {"PLAY (n) ON", "PLAY(n) ON"},
      {"MID$ (a$,2)=\"x\"", "MID$(a$, 2) = \"x\""},
      {"TIMER (1) STOP", "TIMER(1) STOP"},
  });
}

// The "-" between two coordinate pairs is glued, but one inside a pair's own parentheses stays
// binary, as in "(x(1) - (2), 0)", and so does the same ") - (" in an assignment.
TEST(TokenSpacing, KeepsGraphicsCoordinatesGlued) {
  expect_spacing({
      {"LINE(0,0)-(9,9),4,BF", "LINE (0, 0)-(9, 9), 4, BF"},
      {"LINE (0, 0) - STEP (5, 5)", "LINE (0, 0)-STEP(5, 5)"},
      {"LINE -(9,9)", "LINE -(9, 9)"},
      {"PSET STEP (1,1)", "PSET STEP(1, 1)"},
      {"GET(0,0)-(9,9),a", "GET (0, 0)-(9, 9), a"},
      {"LINE (x(1) - (2), 0)-(3, 4)", "LINE (x(1) - (2), 0)-(3, 4)"},
      {"x = (a) - (b)", "x = (a) - (b)"},
  });
}

// The range reading ends with its statement: after the ":" in the last row, "a-c" is a subtraction
// again.
TEST(TokenSpacing, GluesTheLetterRangesOfTypeStatements) {
  expect_spacing({
      {"DEFINT A - Z", "DEFINT A-Z"},
      {"defstr s,t-u", "defstr s, t-u"},
      {"_DEFINE A-C AS LONG: x=a-c", "_DEFINE A-C AS LONG: x = a - c"},
  });
}

// A sign is unary when no operand stands before it: after "=", "(", ";", "^", TO, STEP, NOT or
// another sign. TIMER is a keyword that yields a value, so the "-" in "TIMER-t0" is binary. "--1"
// may be glued because "--" still reads as two symbols.
TEST(TokenSpacing, GluesUnarySignsToTheirOperands) {
  expect_spacing({
      {"x = - 1", "x = -1"},
      {"x=a- -b", "x = a - -b"},
      {"x = + 1", "x = +1"},
      {"PRINT - x ; + y", "PRINT -x; +y"},
      {"y = a ( - 1 )", "y = a(-1)"},
      {"z = 2 ^ - 1", "z = 2 ^ -1"},
      {"FOR i = 9 TO - 9 STEP - 1", "FOR i = 9 TO -9 STEP -1"},
      {"t = TIMER-t0", "t = TIMER - t0"},
      {"x = a(1)-1", "x = a(1) - 1"},
      {"IF NOT - x THEN x = - - 1", "IF NOT -x THEN x = --1"},
  });
}

TEST(TokenSpacing, PlacesCommasSemicolonsAndSeparators) {
  expect_spacing({
      {"PRINT a ,b ;c;", "PRINT a, b; c;"},
      {"PRINT a;  :  PRINT b", "PRINT a;: PRINT b"},
      {"CLS:x=1 :y=2", "CLS: x = 1: y = 2"},
      {"LOCATE ,5", "LOCATE , 5"},
      {"CIRCLE (x, y), r,,,,0.5", "CIRCLE (x, y), r, , , , 0.5"},
  });
}

// "a#b" and "a #b" both read as a, #, b, so only the written gap tells them apart. In "a#  b" the
// "#" is a suffix, and one blank must stay, or the "#" would split off the word.
TEST(TokenSpacing, GluesFileNumbersToTheirMark) {
  expect_spacing({
      {"PRINT#1,x", "PRINT #1, x"},
      {"PRINT # 1, x", "PRINT #1, x"},
      {"OPEN \"f\" FOR INPUT AS # f", "OPEN \"f\" FOR INPUT AS #f"},
      {"CLOSE # 1 , # 2", "CLOSE #1, #2"},
      {"LINE INPUT # 1,a$", "LINE INPUT #1, a$"},
      {"GET # 1 , , x", "GET #1, , x"},
      {"WRITE#2,a", "WRITE #2, a"},
      {"? # 1, x", "? #1, x"},
      // Elsewhere a "#" against a word stays there: the statement reads it as the word's suffix.
      {"SUB#x y", "SUB#x y"},
      {"x = a#b", "x = a#b"},
      {"x = a #b", "x = a # b"},
      {"S#INTEGER)", "S#INTEGER)"},
      {"x = a#  b", "x = a# b"},
      {"8#FOR i", "8#FOR i"},
  });
}

// Closing these gaps would change the tokens: "a.5" is one name, "1E-5" one number, and "Foo:" at
// a line's start a label.
TEST(TokenSpacing, KeepsBlanksThatKeepTokensApart) {
  expect_spacing({
      {"PRINT a .5", "PRINT a .5"},
      {"x = 1E -5", "x = 1E - 5"},
      {"x=1E-5", "x = 1E-5"},
      {"Foo  :  x = 1", "Foo : x = 1"},
  });
}

// The DATA text token ends at its last nonblank byte, so the two blanks before the ":" belong to
// no token and have to be kept separately.
TEST(TokenSpacing, LeavesStringsCommentsDataAndRemAlone) {
  expect_spacing({
      {"PRINT  \"a :  'b\"  ;x", "PRINT \"a :  'b\"; x"},
      {"x=1    '  a  comment", "x = 1    '  a  comment"},
      {"x=1'c", "x = 1'c"},
      {"DATA  1,  \"a:b\" ,  x  :  PRINT  a", "DATA  1,  \"a:b\" ,  x  : PRINT a"},
      // A "'" ends the items, as a comment that the rest of the line belongs to.
      {"DATA  1,  'x  :  PRINT  a", "DATA  1,  'x  :  PRINT  a"},
      {"x=1 : REM   a  ,  b", "x = 1: REM   a  ,  b"},
  });
}

TEST(TokenSpacing, KeepsTheGapAfterLineNumbersAndLabels) {
  expect_spacing({
      {"10    PRINT  a", "10    PRINT a"},
      {"10 PRINT a", "10 PRINT a"},
      {"Start:   x=1", "Start:   x = 1"},
      {"Start:x=1", "Start:x = 1"},
  });
}

// Whether a sign is unary is decided across the line break: in the second row "+" begins a
// physical line but follows the operand a, so it is binary, and the "-" after it is unary.
TEST(TokenSpacing, KeepsContinuationsInPlace) {
  expect_spacing({
      {"x=a+ _\n    b*c", "x = a + _\n    b * c"},
      {"x = a  _\r\n  + -b", "x = a  _\r\n  + -b"},
      {"PRINT a,_\n\tb ,c", "PRINT a,_\n\tb, c"},
  });
}

TEST(TokenSpacing, KeepsMetacommandsAsWritten) {
  expect_spacing({
      {"$CONSOLE:ONLY", "$CONSOLE:ONLY"},
      {"$INCLUDE: 'x.bi'", "$INCLUDE: 'x.bi'"},
  });
}

// "!" is known only as a suffix; standing apart it is an unknown byte, and even the double blank
// before it stays.
TEST(TokenSpacing, ReturnsALineWithAnUnknownByteAsItIs) {
  expect_spacing({
      {"x  =  a @ b", "x  =  a @ b"},
      {"PRINT  a ! b", "PRINT  a ! b"},
  });
}

TEST(TokenSpacing, AppendsToWhatIsThere) {
  std::vector<Token> tokens;
  const std::string_view code = "x=1";
  read_tokens(code, tokens);
  std::string out = "  ";
  append_spaced_line(out, code, tokens);
  EXPECT_EQ(out, "  x = 1");
}

class SpacingProperties : public testing::TestWithParam<unsigned> {};

TEST_P(SpacingProperties, KeepsTheTokensOfGeneratedPrograms) {
  const std::vector<FormatOptions> option_sets = every_option_set();
  const unsigned seed = GetParam();
  // The remainder walks through the option sets as seeds rise, so the list must not be empty.
  const GeneratedProgram program = generated_program(seed, option_sets[seed % option_sets.size()]);
  for (const std::string& text : {program.input, program.expected, token_soup(seed)}) {
    const std::string once = spaced_program(text);
    EXPECT_EQ(token_change(text, once, WordTest(is_listed_keyword)), "");
    EXPECT_EQ(spaced_program(once), once);
  }
}

// The range excludes its upper end, so the seeds are 0 to 199.
INSTANTIATE_TEST_SUITE_P(Seeds, SpacingProperties, testing::Range(0u, 200u));

}  // namespace
}  // namespace velt
