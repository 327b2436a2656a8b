/*
 * Checks the conversion between positions and byte offsets on short texts whose bytes can be
 * counted by hand. Rows that convert exactly both ways share one parameterized test; positions
 * that get clamped have another, which converts to the offset only. The remaining tests cover
 * finding lone CRs, the content of a line without its end, and how protocol lines map onto layout
 * lines.
 */
#include "lsp/text_positions.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace velt::lsp {
namespace {

// A position and the byte offset it equals. It must be the very position that position_of gives
// back, so a character past the line's end or inside a surrogate pair does not belong in these
// rows.
struct PositionRow {
  const char* name;
  std::string text;
  PositionEncoding encoding;
  Position position;
  std::size_t offset;
};

class Positions : public ::testing::TestWithParam<PositionRow> {};

TEST_P(Positions, MapToOffsetsAndBack) {
  const PositionRow& row = GetParam();
  const LineIndex index(row.text, row.encoding);
  EXPECT_EQ(index.offset_of(row.position), row.offset);
  EXPECT_EQ(index.position_of(row.offset), row.position);
}

// "é" is 2 bytes and 1 UTF-16 unit; "😀" 4 bytes and 2 units.
INSTANTIATE_TEST_SUITE_P(
    LineIndex, Positions,
    ::testing::Values(
        PositionRow{"Start", "AB\nCD", PositionEncoding::utf16, {0, 0}, 0},
        PositionRow{"SecondLine", "AB\nCD", PositionEncoding::utf16, {1, 1}, 4},
        PositionRow{"AfterCrLf", "AB\r\nCD", PositionEncoding::utf16, {1, 0}, 4},
        PositionRow{"EndOfLineBeforeCr", "AB\r\nCD", PositionEncoding::utf16, {0, 2}, 2},
        PositionRow{"AfterAccentUtf16", "\xC3\xA9X", PositionEncoding::utf16, {0, 1}, 2},
        PositionRow{"AfterAccentUtf8", "\xC3\xA9X", PositionEncoding::utf8, {0, 2}, 2},
        PositionRow{"AfterPairUtf16", "\xF0\x9F\x98\x80X", PositionEncoding::utf16, {0, 2}, 4},
        PositionRow{"StrayByteIsOneUnit", "\xFFX", PositionEncoding::utf16, {0, 1}, 1},
        PositionRow{"EndOfText", "A\n", PositionEncoding::utf16, {1, 0}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

struct ClampRow {
  const char* name;
  Position position;
  std::size_t offset;
};

class Clamped : public ::testing::TestWithParam<ClampRow> {};

TEST_P(Clamped, PositionsOutsideTheTextStayInIt) {
  const LineIndex index("AB\r\n\xF0\x9F\x98\x80\n", PositionEncoding::utf16);
  EXPECT_EQ(index.offset_of(GetParam().position), GetParam().offset);
}

INSTANTIATE_TEST_SUITE_P(LineIndex, Clamped,
                         ::testing::Values(ClampRow{"PastLineEnd", {0, 9}, 2},
                                           ClampRow{"InsideSurrogatePair", {1, 1}, 4},
                                           ClampRow{"PastLastLine", {7, 0}, 9}),
                         [](const auto& info) { return std::string(info.param.name); });

// A lone CR ends a protocol line, as LF and CR LF do.
INSTANTIATE_TEST_SUITE_P(
    LoneCr, Positions,
    ::testing::Values(
        PositionRow{"AfterLoneCr", "AB\rCD", PositionEncoding::utf16, {1, 0}, 3},
        PositionRow{"BeforeLoneCr", "AB\rCD", PositionEncoding::utf16, {0, 2}, 2},
        PositionRow{"AfterTwoLoneCrs", "A\r\rB", PositionEncoding::utf8, {2, 0}, 3},
        PositionRow{"LoneCrThenCrLf", "A\r\r\nB", PositionEncoding::utf8, {2, 0}, 4},
        PositionRow{
            "AfterNonAsciiInUtf16", "\xC3\xA9\rX\xC3\xA9Y", PositionEncoding::utf16, {1, 2}, 6},
        PositionRow{
            "AfterNonAsciiInUtf8", "\xC3\xA9\rX\xC3\xA9Y", PositionEncoding::utf8, {1, 3}, 6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HasLoneCrs, FindsACrNotFollowedByLf) {
  // At 1002 bytes this is longer than the 255-byte blocks CRs are counted in, so the counts have
  // to add up over several blocks.
  const std::string long_crlf = std::string(1000, 'A') + "\r\n";
  for (const std::string& text :
       {std::string(), std::string("A\nB"), std::string("A\r\nB\r\n"), long_crlf + long_crlf}) {
    EXPECT_FALSE(has_lone_crs(text)) << text;
  }
  // Each text has one CR more than it has CR LFs: "A\r\r\n" counts 2 against 1.
  for (const std::string& text : {std::string("\r"), std::string("A\r\r\n"), std::string("\rA\r\n"),
                                  long_crlf + "\r" + long_crlf}) {
    EXPECT_TRUE(has_lone_crs(text)) << text;
  }
}

TEST(LineIndex, LineContentLeavesOutEveryKindOfLineEnd) {
  const LineIndex index("A\rB\r\nC\nD\r", PositionEncoding::utf16);
  // The lines start at bytes 0, 2, 5, 7 and 9; the CR at the very end opens a fifth, empty line.
  ASSERT_EQ(index.line_count(), 5u);
  EXPECT_EQ(index.line_content(0), "A");
  EXPECT_EQ(index.line_content(1), "B");
  EXPECT_EQ(index.line_content(2), "C");
  EXPECT_EQ(index.line_content(3), "D");
  EXPECT_EQ(index.line_content(4), "");
}

static_assert(!std::is_copy_constructible_v<LayoutLines> && !std::is_copy_assignable_v<LayoutLines>,
              "a copy would share the original's line starts");

TEST(LayoutLines, EndOnlyAtLineFeedsAndKeepALoneCrAsAByte) {
  const LineIndex index("A\rB\r\nC\nD\r", PositionEncoding::utf16);
  const LayoutLines lines(index);
  // The LFs at bytes 4 and 6 give the starts 0, 5 and 7. The CR at byte 8 has no LF after it, so
  // it stays in the last line's content.
  ASSERT_EQ(lines.count(), 3u);
  EXPECT_EQ(lines.content(0), "A\rB");
  EXPECT_EQ(lines.content(1), "C");
  EXPECT_EQ(lines.content(2), "D\r");
  EXPECT_EQ(lines.line_at(2), 0u);
  // Byte 6 is the LF itself, which still belongs to the line it ends.
  EXPECT_EQ(lines.line_at(6), 1u);
  EXPECT_EQ(lines.start(3), 9u);  // past the last: the text's size
}

TEST(LayoutLines, HoldTheProtocolLinesOfTheirLoneCrs) {
  const std::string text = "A\rB\r\nC\n";
  const LineIndex index(text, PositionEncoding::utf16);
  const LayoutLines lines(index);
  EXPECT_EQ(layout_line_of(index, lines, 0), 0u);
  EXPECT_EQ(layout_line_of(index, lines, 1), 0u);
  EXPECT_EQ(layout_line_of(index, lines, 2), 1u);
  EXPECT_EQ(layout_line_of(index, lines, 3), 2u);
  // 3 layout lines plus 5 - 4 protocol lines past the end make 4.
  EXPECT_EQ(layout_line_of(index, lines, 5), 4u);  // past the end, counted on
}

}  // namespace
}  // namespace velt::lsp
