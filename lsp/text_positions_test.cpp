#include "lsp/text_positions.h"

#include <gtest/gtest.h>

#include <string>

namespace velt::lsp {
namespace {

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

}  // namespace
}  // namespace velt::lsp
