/*
 * Runs programs through the formatter and checks that the edits taken from its result, applied to
 * the input, rebuild the formatted text. One table compares exact edits for small inputs; another
 * generates programs with a chosen number of scattered changes, to pin down when fewer_edits joins
 * them into one. Both apply the edits with the same helper, which works on whole lines as the
 * edits do. The last test checks the counting rules on hand-written edits, without the formatter.
 */
#include "lsp/layout_edits.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "testing/format_options.h"

namespace velt::lsp {

// GoogleTest finds this through the namespace of LineEdit, so it must stay outside the unnamed
// namespace below. Failures then show the line range and the text with its line ends escaped.
void PrintTo(const LineEdit& edit, std::ostream* out) {
  *out << "[" << edit.first << ", " << edit.end << ") " << ::testing::PrintToString(edit.text);
}

namespace {

struct EditRow {
  const char* name;
  std::string input;
  std::vector<LineEdit> edits;
  FormatOptions options = {};
};

/// `edits` applied to `input`, from the last.
std::string applied(const std::string& input, const std::vector<LineEdit>& edits) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < input.size();) {
    // Each line keeps its line end. Where no more follow, find gives npos and the minimum makes
    // `end` the input's size: in "A\n   " the second line runs from 2 to 5.
    const std::size_t end = std::min(input.find('\n', at), input.size() - 1) + 1;
    lines.push_back(input.substr(at, end - at));
    at = end;
  }
  // Going backwards keeps the line numbers of the edits still to be applied valid, however many
  // lines the later ones remove or add.
  for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(edit->first),
                lines.begin() + static_cast<std::ptrdiff_t>(edit->end));
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(edit->first), edit->text);
  }
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

class Edits : public ::testing::TestWithParam<EditRow> {};

TEST_P(Edits, ChangeOnlyTheLinesThatDiffer) {
  const EditRow& row = GetParam();
  const FormatResult layout = format_source_with_edits(row.input, row.options);
  const std::vector<LineEdit> edits = layout_edits(layout);
  EXPECT_EQ(edits, row.edits);
  // Applied from the last, the edits give the layout.
  EXPECT_EQ(applied(row.input, edits), layout.text);
}

// ARunTogether expects one edit because no kept line parts its two changes; TwoApart expects two
// because B is already laid out. BinaryHasNone passes its length, since the NUL would otherwise
// end the string early.
INSTANTIATE_TEST_SUITE_P(
    LayoutEdits, Edits,
    ::testing::Values(
        EditRow{"NoneWhenLaidOut", "FOR I = 1 TO 2\n  PRINT I\nNEXT\n", {}},
        EditRow{"OneLine", "FOR I = 1 TO 2\nPRINT I\nNEXT\n", {{1, 2, "  PRINT I\n"}}},
        EditRow{"CrLfKept", "IF A THEN\r\nB\r\nEND IF\r\n", {{1, 2, "  B\r\n"}}},
        EditRow{"TwoApart", "DO\nA\n  B\nC\nLOOP\n", {{1, 2, "  A\n"}, {3, 4, "  C\n"}}},
        EditRow{"ARunTogether", "DO\nA\nB\nLOOP\n", {{1, 3, "  A\n  B\n"}}},
        EditRow{"BlanksOnTheLastLineGo", "A\n   ", {{1, 2, ""}}},
        EditRow{"InsertedSeparator",
                "SUB A\nEND SUB\n",
                {{0, 0, "'----\n"}, {1, 1, "'----\n"}},
                with_separators()},
        EditRow{"BinaryHasNone", std::string("A\0\n  B\n", 7), {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Many changes as one edit

struct SpanRow {
  const char* name;
  std::size_t lines;    ///< of the document
  std::size_t changed;  ///< of them, each with a kept line before and after it
  std::size_t edits;    ///< that the changes come as
  const char* line_end = "\n";
};

/// A program of `row.lines` lines of which `row.changed`, spread over it, need their blanks
/// taken away, so that each change is an edit of its own.
std::string spread_changes(const SpanRow& row) {
  std::string text;
  const std::size_t step = row.changed == 0 ? 1 : row.lines / row.changed;
  for (std::size_t line = 0; line < row.lines; ++line) {
    // The second condition drops the steps left over by the rounding, and with `changed` at 0 it
    // lets no line through.
    const bool changed = line % step == step / 2 && line / step < row.changed;
    text += std::string(changed ? " PRINT " : "PRINT ") + std::to_string(line) + row.line_end;
  }
  return text;
}

class Spanning : public ::testing::TestWithParam<SpanRow> {};

TEST_P(Spanning, ManyChangesComeAsOneEditOverTheirSpan) {
  const SpanRow& row = GetParam();
  const std::string text = spread_changes(row);
  const FormatResult layout = format_source_with_edits(text, {});
  // Asserted first, because the joining below is only put to the test if the changes start out as
  // separate edits.
  ASSERT_EQ(layout_edits(layout).size(), row.changed);
  ASSERT_EQ(lines_changed(layout_edits(layout)), row.changed);
  const LineIndex index(text, PositionEncoding::utf8);
  const LayoutLines lines(index);
  const std::vector<LineEdit> edits = fewer_edits(layout_edits(layout), text, lines);
  EXPECT_EQ(edits.size(), row.edits);
  EXPECT_EQ(applied(text, edits), layout.text);
  if (row.edits == 1 && row.changed > 1) {
    // From the first changed line to the last, no more.
    EXPECT_EQ(edits.front().first, layout_edits(layout).front().first);
    EXPECT_EQ(edits.front().end, layout_edits(layout).back().end);
  }
}

// Both limits are strict. 100 changes in 1000 lines reach neither, while 101 in 2000 pass only the
// limit of 100, as 1010 is not over 2000. In 50 lines, 5 changes are exactly a tenth and 6 are
// more. OneStaysOne is over a tenth, but a single edit is returned as it is.
INSTANTIATE_TEST_SUITE_P(
    LayoutEdits, Spanning,
    ::testing::Values(SpanRow{"HundredOfAThousandStayApart", 1000, 100, 100},
                      SpanRow{"HundredAndOneOfAThousandAreOne", 1000, 101, 1},
                      SpanRow{"HundredOfTwoThousandStayApart", 2000, 100, 100},
                      SpanRow{"HundredAndOneOfTwoThousandAreOne", 2000, 101, 1},
                      SpanRow{"HundredAndOneOfAHundredThousandAreOne", 100000, 101, 1},
                      SpanRow{"ATenthStaysApart", 50, 5, 5},
                      SpanRow{"MoreThanATenthIsOne", 50, 6, 1},
                      SpanRow{"MoreThanATenthInCrLfIsOne", 50, 6, 1, "\r\n"},
                      SpanRow{"TwoOfTenAreOne", 10, 2, 1}, SpanRow{"OneStaysOne", 5, 1, 1},
                      SpanRow{"NoneStayNone", 5, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The three edits count 1, 2 and 1: the second writes two lines over one, and the last one's text
// counts as a line though it has no line end.
TEST(Spanning, LinesWrittenCountWhereMoreThanReplaced) {
  // A separator inserted writes a line and replaces none.
  EXPECT_EQ(lines_changed({{0, 0, "'----\n"}, {1, 2, "  A\n  B\n"}, {3, 3, "'----"}}), 4U);
  EXPECT_TRUE(changes_much({{0, 0, "'----\n"}}, 9));
  EXPECT_FALSE(changes_much({{0, 0, "'----\n"}}, 10));
  // In so long a document a tenth is far off, so only the limit of 100 lines decides this pair.
  EXPECT_TRUE(changes_much({{0, 101, std::string(101, '\n')}}, 100000));
  EXPECT_FALSE(changes_much({{0, 100, std::string(100, '\n')}}, 100000));
}

}  // namespace
}  // namespace velt::lsp
