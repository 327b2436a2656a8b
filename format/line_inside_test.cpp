/*
 * Checks keyword case and token spacing from the outside: programs go through format_source and
 * its range and edit variants, and the text that comes out is compared, so the code that rewrites
 * a line is tested together with the layout that indents and writes it. Tables of rows pin exact
 * results for chosen statements, and single tests cover a longer program, line ranges, edits and a
 * program of many thousand lines. A last test runs generated programs, for which no expected text
 * exists, and checks properties instead. Formatting the result again must give the same text, in
 * the tables and in the generated programs alike.
 */
#include "format/line_inside.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/format_source.h"
#include "testing/layout_check.h"
#include "testing/program_generator.h"
#include "testing/token_check.h"

namespace velt {
namespace {

/// A small program, the options it is laid out with, and what comes out.
struct InsideRow {
  const char* name;
  // As C strings, input and output end at their first null byte, so a row cannot hold a program
  // that contains one.
  const char* input;
  FormatOptions options;
  // The whole text expected, line ends and indentation included. It is also formatted again with
  // the same options, so it has to be a text that formatting leaves alone.
  const char* output;
};

// GoogleTest finds this through the namespace of InsideRow and shows the row's name in a failure;
// without it the parameter would be printed as raw bytes.
std::ostream& operator<<(std::ostream& out, const InsideRow& row) { return out << row.name; }

// Holds no state, so that both tables below can be run through the one test body.
class LineInsideRows : public ::testing::TestWithParam<InsideRow> {};

TEST_P(LineInsideRows, ChangeWhatTheOptionsAskAndComeBackTheSame) {
  const FormatResult result = format_source(GetParam().input, GetParam().options);
  EXPECT_EQ(result.text, GetParam().output);
  // A second run changes nothing.
  EXPECT_EQ(format_source(result.text, GetParam().options).text, result.text);
}

// Defaults leave both case and spacing as written, so LineInside::active() is false and only the
// layout around the code is at work.
constexpr FormatOptions keep{};
constexpr FormatOptions upper{.keyword_case = KeywordCase::upper};
constexpr FormatOptions lower{.keyword_case = KeywordCase::lower};
constexpr FormatOptions camel{.keyword_case = KeywordCase::camel};

// Expected texts include the layout's own changes, such as two blanks before the body of a SUB or
// TYPE. In FormatOffKeepsTheLinesBetween both switch lines are cased but the line between them is
// not: a line is marked raw from the state before it, so the "off" line is still formatted, and an
// "on" line is exempt from being raw.
const InsideRow keyword_class_rows[] = {
    // Statement keywords.
    {"StatementKeep", "if x then gosub 10 else end\n", keep, "if x then gosub 10 else end\n"},
    {"StatementUpper", "if x then gosub 10 else end\n", upper, "IF x THEN GOSUB 10 ELSE END\n"},
    {"StatementLower", "IF x THEN GOSUB 10 ELSE END\n", lower, "if x then gosub 10 else end\n"},
    {"StatementCamel", "IF x THEN GOSUB 10 ELSE END\n", camel, "If x Then GoSub 10 Else End\n"},
    {"DimAsUpper", "dim shared a as integer\n", upper, "DIM SHARED a AS INTEGER\n"},
    {"DimAsCamel", "DIM AS LONG a, b\n", camel, "Dim As Long a, b\n"},
    // Word operators.
    {"OperatorUpper", "a = b and c or not d mod 2 xor e\n", upper,
     "a = b AND c OR NOT d MOD 2 XOR e\n"},
    {"OperatorLower", "a = b AND c OR NOT d MOD 2 XOR e\n", lower,
     "a = b and c or not d mod 2 xor e\n"},
    {"OperatorCamel", "a = b AND c IMP d EQV e\n", camel, "a = b And c Imp d Eqv e\n"},
    // Built-ins, their type suffix kept.
    {"BuiltInUpper", "a$ = left$(b$, 1) + chr$(lbound(x))\n", upper,
     "a$ = LEFT$(b$, 1) + CHR$(LBOUND(x))\n"},
    {"BuiltInLower", "A$ = LEFT$(B$, 1) + CHR$(LBOUND(X))\n", lower,
     "A$ = left$(B$, 1) + chr$(lbound(X))\n"},
    {"BuiltInCamel", "a$ = LEFT$(b$, 1): r = CSRLIN + LBOUND(x)\n", camel,
     "a$ = Left$(b$, 1): r = CsrLin + LBound(x)\n"},
    // QB64's names with an underscore, and after $NOPREFIX without it.
    {"UnderscoreUpper", "k = _keyhit: c = _rgb32(1, 2, 3)\n", upper,
     "k = _KEYHIT: c = _RGB32(1, 2, 3)\n"},
    {"UnderscoreCamel", "k = _KEYHIT\n", camel, "k = _KeyHit\n"},
    {"KeyHitBeforeNoPrefixIsAName", "k = KEYHIT\n", camel, "k = KEYHIT\n"},
    {"NoPrefixFromItsLineOn", "k = KEYHIT\n$noprefix\nk = KEYHIT\n", camel,
     "k = KEYHIT\n$NoPrefix\nk = KeyHit\n"},
    // Metacommands and the words after their colon.
    {"MetacommandUpper", "$console:only\n$dynamic\n", upper, "$CONSOLE:ONLY\n$DYNAMIC\n"},
    {"MetacommandCamel", "$IF WIN THEN\n$END IF\n", camel, "$If WIN Then\n$End If\n"},
    {"MetacommandCommentUpper", "'$include: 'x.bi'\n", upper, "'$INCLUDE: 'x.bi'\n"},
    {"MetacommandCommentCamel", "' $dynamic\nREM $static\n", camel, "' $Dynamic\nRem $Static\n"},
    {"MentionOfAMetacommandStays", "' see $FORMAT:OFF\n", upper, "' see $FORMAT:OFF\n"},
    {"NoMetacommandAfterItsColon", "'$format:office\n", upper, "'$format:office\n"},
    {"CommentAfterCodeIsAMetacommand", "x = 1 ' $dynamic\n", upper, "x = 1 ' $DYNAMIC\n"},
    // Names of the program's own.
    {"DefFnNameIsAName", "def fnleft$ (a$) = left$(a$, 1)\n", upper,
     "DEF fnleft$ (a$) = LEFT$(a$, 1)\n"},
    {"SubSpelledLikeAKeyword", "sub Print2\nprint2\nend sub\n", upper,
     "SUB Print2\n  print2\nEND SUB\n"},
    {"LabelSpelledLikeAKeyword", "Loop1:\ngoto Loop1\n", upper, "Loop1:\nGOTO Loop1\n"},
    {"FieldsSpelledLikeKeywords", "type t\nNext as long\nPrint AS integer\nend type\n", upper,
     "TYPE t\n  Next AS LONG\n  Print AS INTEGER\nEND TYPE\n"},
    {"FieldsInLower", "TYPE t\nNext AS LONG\nEND TYPE\n", lower,
     "type t\n  Next as long\nend type\n"},
    // What is never a keyword.
    {"StringsStay", "print \"if : then ' else\"; x\n", upper, "PRINT \"if : then ' else\"; x\n"},
    {"CommentTextStays", "print ' print this\n", upper, "PRINT ' print this\n"},
    {"RemTextStays", "rem print this: next\n", upper, "REM print this: next\n"},
    {"DataItemsStay", "data print, \"a:b\", next: print\n", upper,
     "DATA print, \"a:b\", next: PRINT\n"},
    {"NumbersAndLineNumbersStay", "10 x = &hff + 1e5 + 1d-3\n", upper,
     "10 x = &hff + 1e5 + 1d-3\n"},
    {"QuestionMarkStays", "? x\n", upper, "? x\n"},
    {"SuffixKept", "a = abs%(b)\n", camel, "a = Abs%(b)\n"},
    {"ContinuedStatement", "print a; _\n  left$(b$, 1)\n", upper, "PRINT a; _\n  LEFT$(b$, 1)\n"},
    // Where nothing changes.
    {"FormatOffKeepsTheLinesBetween", "print\n'$format:off\nprint\n'$format:on\nprint\n", upper,
     "PRINT\n'$FORMAT:OFF\nprint\n'$FORMAT:ON\nPRINT\n"},
    {"UnknownByteKeepsTheLine", "print @x\nprint\n", upper, "print @x\nPRINT\n"},
};
// The row's name becomes the last part of the test's name, so names must be unique within a table
// and made of letters, digits and underscores. The prefix keeps this table apart from the other
// one that uses the same fixture.
INSTANTIATE_TEST_SUITE_P(KeywordCases, LineInsideRows, ::testing::ValuesIn(keyword_class_rows),
                         [](const auto& info) { return std::string(info.param.name); });

// The program is already laid out as the formatter would do it, so one comparison of the whole
// text is enough. The mixed-case words are the ones at risk: names such as Names$ and Show, the
// label Handler, the DATA item beta and the text after REM must not be taken for keywords.
TEST(KeywordCases, AnUpperCaseProgramStaysUnderUpper) {
  const std::string program =
      "DECLARE SUB Show (T$)\n"
      "DEFINT A-Z\n"
      "DIM SHARED Names$(10)\n"
      "10 CLS: SCREEN 0: COLOR 7, 0\n"
      "FOR I = 1 TO 10\n"
      "  READ Names$(I)\n"
      "  IF LEN(Names$(I)) > 8 THEN PRINT LEFT$(Names$(I), 8) ELSE PRINT Names$(I)\n"
      "NEXT I\n"
      "ON ERROR GOTO Handler\n"
      "OPEN \"OUT.TXT\" FOR OUTPUT AS #1\n"
      "PRINT #1, USING \"##.##\"; 3.14159\n"
      "CLOSE #1\n"
      "Show \"DONE\"\n"
      "END\n"
      "Handler:\n"
      "RESUME NEXT\n"
      "DATA ALPHA, beta, GAMMA\n"
      "REM Done: the end\n"
      "SUB Show (T$)\n"
      "  LOCATE CSRLIN, 1: PRINT UCASE$(T$); CHR$(13);\n"
      "END SUB\n";
  FormatOptions options;
  options.keyword_case = KeywordCase::upper;
  EXPECT_EQ(format_source(program, options).text, program);
}

TEST(KeywordCases, RangesAndEditsCaseTheLinesTheyLayOut) {
  FormatOptions options;
  options.keyword_case = KeywordCase::upper;
  const std::string text = "print 1\nprint 2\nprint 3\n";
  // Lines count from 1 and both ends belong to the range, so this asks for the second line alone.
  const LineRange middle{2, 2};
  EXPECT_EQ(format_lines(text, options, std::span(&middle, 1)).text, "print 1\nPRINT 2\nprint 3\n");
  const FormatResult whole = format_source_with_edits(text, options);
  // ASSERT ends the test here when the count is wrong; going on would index an empty vector. Three
  // changed lines that touch are expected as one edit holding all their new text.
  ASSERT_EQ(whole.edits.size(), 1u);
  EXPECT_EQ(whole.edits[0], (LineEdit{1, 3, "PRINT 1\nPRINT 2\nPRINT 3\n"}));
}

// Letter case stays at its default, which is why the rows using this keep their keywords in lower
// case.
constexpr FormatOptions spaced{.spacing = Spacing::normal};
// With both steps on, spacing works on text that is already cased: "if x   =   1 then" becomes "IF
// x   =   1 THEN" and then "IF x = 1 THEN".
constexpr FormatOptions spaced_upper{.keyword_case = KeywordCase::upper,
                                     .spacing = Spacing::normal};
// A separator is as wide as the header's new code, not the written one: "sub   foo( a ,b )" has 17
// characters, but "sub foo (a, b)" has 14, so the line drawn is an apostrophe and 13 dashes.
constexpr FormatOptions spaced_framed{.separators = true, .spacing = Spacing::normal};
// Continued lines go one level deeper than their statement: inside a SUB the statement is at level
// 1 and gets one tab, its next line two.
constexpr FormatOptions spaced_tabs{
    .tabs = true, .continuation = ContinuationPlacement::indent, .spacing = Spacing::normal};

// A line that keeps its own blanks is still indented, as "if i=0$then" shows: it moves to the
// loop's level with its inside untouched. The "print i" after it stays at that same level, because
// the line as written opens no block.
const InsideRow spacing_rows[] = {
    {"BlocksAfterTheFirstLine",
     "x=1\nfor i=1 to 2\nselect case i\ncase 1: y=-i\nend select\nnext\n", spaced,
     "x = 1\nfor i = 1 to 2\n  select case i\n    case 1: y = -i\n  end select\nnext\n"},
    {"InsideBlocks", "for i=1 to 10\nif a(i)>0 then print#1,a(i);\nnext\n", spaced,
     "for i = 1 to 10\n  if a(i) > 0 then print #1, a(i);\nnext\n"},
    {"WithCase", "if x   =   1 then y=-1:gosub 10\n", spaced_upper,
     "IF x = 1 THEN y = -1: GOSUB 10\n"},
    {"EachLineOfAContinuedStatement", "x = left$( a$ ,1)+ _\n      chr$( 65 )\n", spaced,
     "x = left$(a$, 1) + _\n      chr$(65)\n"},
    {"ContinuedLinesIndented", "sub s\nx = a+ _\nb\nend sub\n", spaced_tabs,
     "sub s\n\tx = a + _\n\t\tb\nend sub\n"},
    {"CommentGapAndDataStay", "x=1    ' one\ndata  1,  2 ,  3\n", spaced,
     "x = 1    ' one\ndata  1,  2 ,  3\n"},
    {"LabelAndLineNumberGapsStay", "10   x=1\nStart:   y=2\n", spaced,
     "10   x = 1\nStart:   y = 2\n"},
    {"StringWithColonAndQuote", "print \"a : b ' c\";x\n", spaced, "print \"a : b ' c\"; x\n"},
    {"GraphicsStatements", "line(0,0)-step(9,9),1,bf:circle(x,y),r\n", spaced,
     "line (0, 0)-step(9, 9), 1, bf: circle (x, y), r\n"},
    {"FormatOffKeepsItsLines", "x=1\n'$format:off\nx=1\n'$format:on\nx=1\n", spaced,
     "x = 1\n'$format:off\nx=1\n'$format:on\nx = 1\n"},
    {"SeparatorAsWideAsTheSpacedHeader", "sub   foo( a ,b )\nend sub\n", spaced_framed,
     "'-------------\nsub foo (a, b)\n'-------------\nend sub\n"},
    {"EachLineKeepsItsLineEnd", "x=1\r\ny=2\nz=3", spaced, "x = 1\r\ny = 2\nz = 3"},
    // Where new blanks would make the line open or close another block, it keeps its own.
    {"MarkAgainstAWordStays", "SUB#x y\nprint 1\n", spaced, "SUB#x y\nprint 1\n"},
    {"BlocksOnLaterLines", "x=1\nif   x=1   then\ny=2\nend if\nwhile   x<2:wend\n", spaced,
     "x = 1\nif x = 1 then\n  y = 2\nend if\nwhile x < 2: wend\n"},
    {"BlanksThatWouldMakeABlockStay", "for i=1 to 2\nif i=0$then\nprint i\nnext\n", spaced,
     "for i = 1 to 2\n  if i=0$then\n  print i\nnext\n"},
};
INSTANTIATE_TEST_SUITE_P(Spacing, LineInsideRows, ::testing::ValuesIn(spacing_rows),
                         [](const auto& info) { return std::string(info.param.name); });

// Lines are read a part at a time, and counted from each part's start: far into a long
// program, the blocks' lines are spaced as the first are.
TEST(LineSpacing, BlocksFarIntoALongProgramAreSpaced) {
  // One loop is 23 bytes as written and 20 when spaced, so the 8000 loops make 16,000 lines and
  // shrink from 184,000 bytes to 160,000.
  constexpr std::string_view written = "for   i=1   to  2\nnext\n";
  constexpr std::string_view spaced_loop = "for i = 1 to 2\nnext\n";
  constexpr std::size_t loops = 8000;
  std::string text;
  for (std::size_t i = 0; i < loops; ++i) text += written;
  const std::string result = format_source(text, spaced).text;
  std::size_t spaced_loops = 0;
  // Steps by the length of a spaced loop, so one loop left as written puts those after it out of
  // step and the count falls well short. A comparison near the end is cut to the bytes left and
  // simply fails to match.
  for (std::size_t at = 0; at < result.size(); at += spaced_loop.size()) {
    if (result.compare(at, spaced_loop.size(), spaced_loop) == 0) ++spaced_loops;
  }
  EXPECT_EQ(spaced_loops, loops);
  // The count alone would not notice extra text after the last loop.
  EXPECT_EQ(result.size(), loops * spaced_loop.size());
}

// Unlike a change of case, spacing changes the length of a line, here from 4 bytes to 6 with its
// line end, so ranges and edits must carry the new code and not the written extent.
TEST(LineSpacing, RangesAndEditsSpaceTheLinesTheyLayOut) {
  const std::string text = "x=1\nx=2\nx=3\n";
  const LineRange middle{2, 2};
  EXPECT_EQ(format_lines(text, spaced, std::span(&middle, 1)).text, "x=1\nx = 2\nx=3\n");
  const FormatResult whole = format_source_with_edits(text, spaced);
  ASSERT_EQ(whole.edits.size(), 1u);
  EXPECT_EQ(whole.edits[0], (LineEdit{1, 3, "x = 1\nx = 2\nx = 3\n"}));
}

/// Any keyword, after $NOPREFIX too: a word whose case may change.
bool is_any_keyword(std::string_view word) { return find_keyword(word, NoPrefix::on).has_value(); }

// Under every case and spacing, with the other options, layout keeps every token and changes
// nothing more than the ends of lines, the case of keywords and the blanks between tokens, and a
// second run changes nothing.
TEST(LineInside, KeepsTheTokensOfGeneratedProgramsAndComesBackTheSame) {
  const std::vector<FormatOptions> option_sets = every_option_set();
  struct Inside {
    KeywordCase letter_case;
    Spacing spacing;
  };
  constexpr KeywordCase upper_case = KeywordCase::upper;
  constexpr KeywordCase camel_case = KeywordCase::camel;
  // Keeping both case and spacing is left out, as no line would be rewritten. Over 360 seeds each
  // of these six pairs gets 60 turns.
  constexpr Inside insides[] = {{upper_case, Spacing::keep},   {KeywordCase::lower, Spacing::keep},
                                {camel_case, Spacing::keep},   {KeywordCase::keep, Spacing::normal},
                                {upper_case, Spacing::normal}, {camel_case, Spacing::normal}};
  std::size_t rewritten = 0;  // programs whose inside changed: the check had work to do
  for (unsigned seed = 0; seed < 360; ++seed) {
    FormatOptions options = option_sets[seed % option_sets.size()];
    const Inside& inside = insides[seed % std::size(insides)];
    options.keyword_case = inside.letter_case;
    options.spacing = inside.spacing;
    // The same options with both inside steps turned off: where its result differs from the full
    // one, the difference comes from case or spacing and not from indentation.
    FormatOptions outside_only = options;
    outside_only.keyword_case = KeywordCase::keep;
    outside_only.spacing = Spacing::keep;
    const std::string programs[] = {generated_program(seed, options).input, token_soup(seed)};
    for (const std::string& program : programs) {
      const FormatResult result = format_source(program, options);
      // Skipped before any check, and not counted as rewritten either.
      if (result.binary) continue;
      EXPECT_EQ(change_beyond_layout(program, result, options), "") << "seed " << seed;
      // Separators add comment lines that the program does not have, so its tokens can be compared
      // with the result's only when they are off.
      if (!options.separators) {
        EXPECT_EQ(layout_token_change(program, result.text, WordTest(is_any_keyword)), "")
            << "seed " << seed;
      }
      EXPECT_EQ(format_source(result.text, options).text, result.text) << "seed " << seed;
      if (format_source(program, outside_only).text != result.text) ++rewritten;
    }
  }
  // Each of the 360 seeds gives two programs, 720 at most, so more than half of them must have had
  // their inside changed. This fails if the steps stop doing anything, which the checks above
  // would accept.
  EXPECT_GT(rewritten, 360u);
}

}  // namespace
}  // namespace velt
