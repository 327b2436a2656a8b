/*
 * Checks outlines as flat text: a row holds a program, outline_source reads it, and summary()
 * turns the result into one string that must equal the one the row builds with block(). Two
 * separate tests cover what a row shows badly, a long text and a text with a NUL byte. A second
 * table checks begins_with_middle_or_closing_keyword on single lines.
 */
#include "format/outline.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace velt {
namespace {

/// The outline in one line: each block as "KIND first-last name", each label as "line:name".
std::string summary(const SourceOutline& outline) {
  std::string text;
  for (const OutlineBlock& block : outline.blocks) {
    text += std::to_string(static_cast<int>(block.kind)) + " " + std::to_string(block.first) + "." +
            std::to_string(block.column) + "-" + std::to_string(block.last);
    if (!block.name.empty()) text += " " + block.name;
    text += "; ";
  }
  for (const OutlineLabel& label : outline.labels) {
    text += std::to_string(label.line) + ":" + label.name + "; ";
  }
  return text;
}

struct OutlineRow {
  // Becomes the name of the test, so it must be unique in the table and made of letters and
  // digits.
  const char* name;
  std::string text;
  std::string outline;
};

class Outlines : public ::testing::TestWithParam<OutlineRow> {};

TEST_P(Outlines, GiveEachBlockItsLinesAndNames) {
  EXPECT_EQ(summary(outline_source(GetParam().text)), GetParam().outline);
}

// The kinds as summary() prints them, taken from the enum so that the expected strings follow its
// values.
constexpr int sub = static_cast<int>(BlockKind::sub_procedure);
constexpr int function = static_cast<int>(BlockKind::function_procedure);
constexpr int for_loop = static_cast<int>(BlockKind::for_loop);
constexpr int if_block = static_cast<int>(BlockKind::if_block);
constexpr int type_block = static_cast<int>(BlockKind::type_block);
constexpr int def_fn = static_cast<int>(BlockKind::def_fn);
constexpr int select_block = static_cast<int>(BlockKind::select_block);
constexpr int do_loop = static_cast<int>(BlockKind::do_loop);

std::string block(int kind, const std::string& lines, const std::string& name = "") {
  return std::to_string(kind) + " " + lines + (name.empty() ? "" : " " + name) + "; ";
}

// In "SUB A_" the "_" before the line end is the continuation mark, so the name is "A". "10 PRINT"
// gives no label, as a label begins with a letter. The high-byte literals are split before "ber"
// because a hex escape would take the "b" and "e" as further digits.
INSTANTIATE_TEST_SUITE_P(
    Outline, Outlines,
    ::testing::Values(
        OutlineRow{"Procedures",
                   "SUB Draw (X)\r\n  FOR I = 1 TO X\r\n  NEXT\r\nEND SUB\r\n"
                   "FUNCTION Area#(R)\nEND FUNCTION\n",
                   block(sub, "1.0-4", "Draw") + block(for_loop, "2.2-3") +
                       block(function, "5.0-6", "Area#")},
        OutlineRow{"TypeAndDefFn",
                   "TYPE Point\n X AS INTEGER\nEND TYPE\nDEF FNTwice (A)\nEND DEF\n",
                   block(type_block, "1.0-3", "Point") + block(def_fn, "4.0-5", "FNTwice")},
        OutlineRow{"SingleLineIfAndDefFnAreNoBlocks", "IF A THEN B\nDEF FNA(X) = X\n", ""},
        OutlineRow{"IfWithElseIsOne", "IF A THEN\nB\nELSE\nC\nEND IF\n", block(if_block, "1.0-5")},
        OutlineRow{"SelectWithoutItsCases", "SELECT CASE A\nCASE 1\nCASE 2\nEND SELECT\n",
                   block(select_block, "1.0-4")},
        OutlineRow{"NeverClosedReachesTheEnd", "DO\nA\nB", block(do_loop, "1.0-3")},
        OutlineRow{"Labels", "Start:\n10 PRINT\n  Again: GOTO Start\n", "1:Start; 3:Again; "},
        OutlineRow{"ContinuedHeader", "SUB A _\n  (X)\nEND SUB\n", block(sub, "1.0-3", "A")},
        OutlineRow{
            "LibraryHoldsDeclarations",
            "DECLARE LIBRARY\n  SUB Lib (X)\nEND DECLARE\nSUB Real\nEND SUB\n",
            block(static_cast<int>(BlockKind::library), "1.0-3") + block(sub, "4.0-5", "Real")},
        OutlineRow{"TextEndsInAContinuedLine", "DO\nAgain: LOOP _",
                   block(do_loop, "1.0-2") + "2:Again; "},
        OutlineRow{"FieldsNamedLikeKeywords",
                   "TYPE T\n Type AS INTEGER\n Next AS LONG\nEND TYPE\nSUB A\nEND SUB\n",
                   block(type_block, "1.0-4", "T") + block(sub, "5.0-6", "A")},
        OutlineRow{"EndFunctionClosesTheSub", "SUB A\nEND FUNCTION\nSUB B\n3.1 END SUB\n",
                   block(sub, "1.0-2", "A") + block(sub, "3.0-4", "B")},
        OutlineRow{"ContinuedAfterAName", "SUB A_\n  (X)\nEND SUB\n", block(sub, "1.0-3", "A")},
        OutlineRow{"NamesTakeHighBytes",
                   "SUB \xC3\x9C"
                   "ber\nEND SUB\n",
                   block(sub, "1.0-2",
                         "\xC3\x9C"
                         "ber")}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines are numbered from 1 in each part read, so the outline has to add the lines of the parts
// before. After 50000 lines the SUB stands on 50001, its end on 50002 and the label, without a
// line feed, on 50003.
TEST(Outline, CountsLinesAcrossTheWholeText) {
  std::string text;
  for (int i = 0; i < 50000; ++i) text += "X = 1\n";
  text += "SUB Far\nEND SUB\nThere:";
  EXPECT_EQ(summary(outline_source(text)), block(sub, "50001.0-50002", "Far") + "50003:There; ");
}

TEST(Outline, ABinaryTextHasNone) {
  // The length is given because a string built from the literal alone would stop at the NUL: six
  // bytes before it, seven with it.
  const SourceOutline outline = outline_source(std::string("SUB A\n\0", 7));
  EXPECT_TRUE(outline.binary);
  EXPECT_TRUE(outline.blocks.empty());
}

struct KeywordRow {
  const char* line;
  bool closes;
};

class FirstKeywords : public ::testing::TestWithParam<KeywordRow> {};

TEST_P(FirstKeywords, TellMiddleAndClosingKeywords) {
  EXPECT_EQ(begins_with_middle_or_closing_keyword(GetParam().line), GetParam().closes)
      << GetParam().line;
}

// Only the first statement counts: "X = 1: NEXT" is false since its NEXT is the second one. "IF A
// THEN" opens a block, so it is false too, and small letters count as capitals do.
INSTANTIATE_TEST_SUITE_P(Outline, FirstKeywords,
                         ::testing::Values(KeywordRow{"  END IF", true}, KeywordRow{"else", true},
                                           KeywordRow{"CASE 2", true}, KeywordRow{"NEXT I", true},
                                           KeywordRow{"LOOP UNTIL X", true},
                                           KeywordRow{"WEND", true}, KeywordRow{"PRINT 1", false},
                                           KeywordRow{"IF A THEN", false},
                                           KeywordRow{"X = 1: NEXT", false},
                                           KeywordRow{"", false}));

}  // namespace
}  // namespace velt
