#include "lsp/features.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velt::lsp {
namespace {

constexpr PositionEncoding utf16 = PositionEncoding::utf16;
constexpr PositionEncoding utf8 = PositionEncoding::utf8;

Range range(std::size_t line, std::size_t character, std::size_t end_line,
            std::size_t end_character) {
  return Range{{line, character}, {end_line, end_character}};
}

const LayoutRequest plain{};

// ---------------------------------------------------------------------------------------------
// Edits

TEST(FormattingEdits, ReplaceWholeLinesThatChange) {
  EXPECT_EQ(formatting_edits("IF A THEN\nB\nEND IF\n", plain, utf16),
            (std::vector<TextEdit>{{range(1, 0, 2, 0), "  B\n"}}));
}

TEST(OnTypeEdits, CaseTheKeywordsOfTheLineJustFinishedWhenCaseIsSet) {
  LayoutRequest upper;
  upper.options.keyword_case = KeywordCase::upper;
  // The line finished is cased from its first keyword to its last; a name stays.
  EXPECT_EQ(on_type_edits("DO\n  print x: loop\n\n", upper, {2, 0}, "\n", utf16),
            (std::vector<TextEdit>{{range(1, 2, 1, 15), "PRINT x: LOOP"}}));
  EXPECT_EQ(on_type_edits("DO\n  Print2 \"loop\"\n\n", upper, {2, 0}, "\n", utf16),
            (std::vector<TextEdit>{{range(2, 0, 2, 0), "  "}}));
  EXPECT_EQ(on_type_edits("DO\n  print x: loop\n\n", plain, {2, 0}, "\n", utf16),
            (std::vector<TextEdit>{}));
}

TEST(FormattingEdits, ComeAsOneEditOverTheChangedLinesWhereMany) {
  // Lines 1 to 101 of 200, every other one, change: 51 lines, more than a tenth.
  std::string text = "DO\n";
  std::string laid_out = text;
  for (int line = 1; line < 200; ++line) {
    const bool changed = line <= 101 && line % 2 == 1;
    text += changed ? "PRINT\n" : "  PRINT\n";
    laid_out += "  PRINT\n";
  }
  text += "LOOP\n";
  const std::vector<TextEdit> edits = formatting_edits(text, plain, utf16);
  ASSERT_EQ(edits.size(), 1U);
  EXPECT_EQ(edits.front().range, range(1, 0, 102, 0));
  const LineIndex index(text, utf16);
  const std::size_t start = index.offset_of(edits.front().range.start);
  const std::size_t end = index.offset_of(edits.front().range.end);
  EXPECT_EQ(text.substr(0, start) + edits.front().new_text + text.substr(end), laid_out + "LOOP\n");
}

TEST(FormattingEdits, LayOutTheBlanksInsideLinesWhenSpacingIsSet) {
  LayoutRequest spaced;
  spaced.options.spacing = Spacing::normal;
  EXPECT_EQ(formatting_edits("IF A THEN\nB=1\nEND IF\n", spaced, utf16),
            (std::vector<TextEdit>{{range(1, 0, 2, 0), "  B = 1\n"}}));
  // Typing leaves them to the next formatting.
  EXPECT_EQ(on_type_edits("DO\n  x=1\n\n", spaced, {2, 0}, "\n", utf16),
            (std::vector<TextEdit>{{range(2, 0, 2, 0), "  "}}));
}

TEST(FormattingEdits, TakeAFragmentsBaseFromTheWholeDocument) {
  // The range alone would show a base of ten blanks; the document's is four.
  const std::string fragment = "    x = 1\n    DO\n          y = 2\n    LOOP\n";
  EXPECT_EQ(range_formatting_edits(fragment, plain, range(2, 0, 3, 0), utf16),
            (std::vector<TextEdit>{{range(2, 0, 3, 0), "      y = 2\n"}}));
  EXPECT_EQ(on_type_edits("    x = 1\n    DO\n\n", plain, {2, 0}, "\n", utf16),
            (std::vector<TextEdit>{{range(2, 0, 2, 0), "      "}}));
  // The lines after the new one count for the base too.
  EXPECT_EQ(on_type_edits("    DO\n\n  LOOP\n  x = 1\n", plain, {1, 0}, "\n", utf16),
            (std::vector<TextEdit>{{range(1, 0, 1, 0), "    "}}));
}

TEST(FormattingEdits, AreNoneWhereStrictAndWarned) {
  EXPECT_TRUE(formatting_edits("DO\nB\nNEXT\n", LayoutRequest{{}, true}, utf16).empty());
  EXPECT_FALSE(formatting_edits("DO\nB\nNEXT\n", plain, utf16).empty());
}

// A lone CR ends a protocol line but is a byte of its layout line: an edit covers the whole
// layout line, however many protocol lines it makes.
struct LoneCrRow {
  const char* name;
  PositionEncoding encoding;
};

class LoneCr : public ::testing::TestWithParam<LoneCrRow> {};

TEST_P(LoneCr, FormattingCoversTheWholeLayoutLine) {
  EXPECT_EQ(formatting_edits("SUB A\r\nX = 1\r\xC3\xA9 = 2\nEND SUB\n", plain, GetParam().encoding),
            (std::vector<TextEdit>{{range(1, 0, 3, 0), "  X = 1\r\xC3\xA9 = 2\n"}}));
}

TEST_P(LoneCr, RangeFormattingTakesTheLayoutLineOfEachEnd) {
  const std::string text = "DO\nA\rB\nC\nLOOP\n";
  // Protocol line 2 ("B") lies in layout line 1 ("A\rB").
  EXPECT_EQ(range_formatting_edits(text, plain, range(2, 0, 3, 0), GetParam().encoding),
            (std::vector<TextEdit>{{range(1, 0, 3, 0), "  A\rB\n"}}));
  EXPECT_EQ(range_formatting_edits(text, plain, range(3, 0, 3, 1), GetParam().encoding),
            (std::vector<TextEdit>{{range(3, 0, 4, 0), "  C\n"}}));
}

TEST_P(LoneCr, TypingIndentsALineThatBeginsALayoutLine) {
  EXPECT_EQ(on_type_edits("FOR I = 1 TO 2\rX\n\n", plain, {2, 0}, "\n", GetParam().encoding),
            (std::vector<TextEdit>{{range(2, 0, 2, 0), "  "}}));
}

TEST_P(LoneCr, TypingALoneCrIndentsNothing) {
  // The layout sees one line where the client sees two.
  EXPECT_TRUE(on_type_edits("DO\r", plain, {1, 0}, "\n", GetParam().encoding).empty());
  EXPECT_TRUE(on_type_edits("DO\rA\n", plain, {1, 0}, "\n", GetParam().encoding).empty());
}

TEST_P(LoneCr, DiagnosticsStandOnTheProtocolLineOfTheirKeyword) {
  const std::vector<Diagnostic> diagnostics =
      layout_diagnostics("PRINT \"\xC3\xA9\"\rX\nWEND\rZ\n", plain, GetParam().encoding);
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].code, "unopened");
  EXPECT_EQ(diagnostics[0].range, range(2, 0, 2, 4));
}

TEST_P(LoneCr, DiagnosticsAfterALoneCrCountTheUnitsOfTheirProtocolLine) {
  const std::vector<Diagnostic> diagnostics =
      layout_diagnostics("\r\xC3\xA9: NEXT\n", plain, GetParam().encoding);
  ASSERT_EQ(diagnostics.size(), 1u);
  const std::size_t column = GetParam().encoding == utf8 ? 4 : 3;
  EXPECT_EQ(diagnostics[0].range, range(1, column, 1, column + 4));
}

TEST_P(LoneCr, SymbolsStandOnTheProtocolLinesOfTheirKeywords) {
  const std::vector<DocumentSymbol> symbols =
      document_symbols("Top:\rX\nSUB Draw\rY\nAgain:\nEND SUB\r", GetParam().encoding);
  ASSERT_EQ(symbols.size(), 2u);
  EXPECT_EQ(symbols[0].name, "Draw");
  EXPECT_EQ(symbols[0].range, range(2, 0, 5, 7));
  EXPECT_EQ(symbols[0].selection, range(2, 4, 2, 8));
  ASSERT_EQ(symbols[0].children.size(), 1u);
  EXPECT_EQ(symbols[0].children[0].selection, range(4, 0, 4, 5));
  EXPECT_EQ(symbols[1].name, "Top");
  EXPECT_EQ(symbols[1].selection, range(0, 0, 0, 3));
}

INSTANTIATE_TEST_SUITE_P(Features, LoneCr,
                         ::testing::Values(LoneCrRow{"Utf16", utf16}, LoneCrRow{"Utf8", utf8}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Outline

TEST(FoldingRanges, LeaveTheClosingLineOut) {
  EXPECT_EQ(folding_ranges("DO\nFOR I = 1 TO 2\nX\nNEXT\nLOOP\n"),
            (std::vector<FoldingRange>{{0, 3}, {1, 2}}));
}

TEST(FoldingRanges, CountProtocolLinesAcrossLoneCrs) {
  // The block opens on line 0 and its body takes two protocol lines of one layout line.
  EXPECT_EQ(folding_ranges("SUB A\r\nX = 1\rY = 2\nEND SUB\n"),
            (std::vector<FoldingRange>{{0, 2}}));
  // Unclosed: down to the last protocol line with something on it.
  EXPECT_EQ(folding_ranges("DO\nA\rB\r"), (std::vector<FoldingRange>{{0, 2}}));
}

TEST(DocumentSymbols, PutALabelInsideAProcedureAmongItsChildren) {
  const std::vector<DocumentSymbol> symbols =
      document_symbols("SUB Draw\n Again: X = 1\nEND SUB\nTop:\n", utf16);
  ASSERT_EQ(symbols.size(), 2u);
  EXPECT_EQ(symbols[0].kind, SymbolKind::function);
  ASSERT_EQ(symbols[0].children.size(), 1u);
  EXPECT_EQ(symbols[0].children[0].name, "Again");
  EXPECT_EQ(symbols[0].children[0].selection, range(1, 1, 1, 6));
  EXPECT_EQ(symbols[1].kind, SymbolKind::key);
  EXPECT_EQ(symbols[1].detail, "label");
}

/// Each label of `text` with the procedure it is a child of ("" at the top), in order.
std::vector<std::string> labels_with_parents(const std::string& text) {
  std::vector<std::string> found;
  for (const DocumentSymbol& symbol : document_symbols(text, utf16)) {
    if (symbol.kind == SymbolKind::key) found.push_back(symbol.name + " in ");
    for (const DocumentSymbol& child : symbol.children) {
      std::string held = child.name;
      held.append(" in ").append(symbol.name);
      found.push_back(std::move(held));
    }
  }
  return found;
}

TEST(DocumentSymbols, GiveEachLabelTheLastProcedureOpenedThatHoldsIt) {
  // Top-level labels come after the procedures, each procedure's children in line order.
  EXPECT_EQ(
      labels_with_parents(
          "A1:\nSUB P\nB1:\nB2:\nEND SUB\nC1:\nFUNCTION Q\nD1:\nEND FUNCTION\nE1:\n"),
      (std::vector<std::string>{"B1 in P", "B2 in P", "D1 in Q", "A1 in ", "C1 in ", "E1 in "}));
  // A SUB left open ends where the next one opens.
  EXPECT_EQ(labels_with_parents("SUB P\nB1:\nSUB Q\nD1:\nEND SUB\nE1:\n"),
            (std::vector<std::string>{"B1 in P", "D1 in Q", "E1 in "}));
  // Many labels and procedures, one after the other: each label in the procedure before it.
  std::string text;
  std::vector<std::string> expected;
  for (int i = 0; i < 300; ++i) {
    const std::string n = std::to_string(i);
    text.append("SUB P").append(n).append("\nL").append(n).append(":\nEND SUB\nT");
    text.append(n).append(":\n");
    std::string held = "L";
    held.append(n).append(" in P").append(n);
    expected.push_back(std::move(held));
  }
  for (int i = 0; i < 300; ++i)
    expected.push_back(std::string("T").append(std::to_string(i)).append(" in "));
  EXPECT_EQ(labels_with_parents(text), expected);
}

TEST(LayoutDiagnostics, AreErrorsWhereStrict) {
  const std::vector<Diagnostic> diagnostics = layout_diagnostics("DO\n", {{}, true}, utf16);
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].severity, Severity::error);
  EXPECT_EQ(diagnostics[0].range, range(0, 0, 0, 2));
}

}  // namespace
}  // namespace velt::lsp
