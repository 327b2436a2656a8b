#include "lsp/frame_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velt::lsp {
namespace {

/// What the reader gives for `stream` fed in pieces of `piece` bytes: each body, or "!" for a
/// malformed header.
std::vector<std::string> frames_of(const std::string& stream, std::size_t piece) {
  FrameReader reader;
  std::vector<std::string> frames;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    reader.feed(std::string_view(stream).substr(at, piece));
    while (const auto frame = reader.next()) frames.push_back(frame->malformed ? "!" : frame->body);
  }
  return frames;
}

struct FrameRow {
  const char* name;
  std::string stream;
  std::vector<std::string> frames;
};

class Frames : public ::testing::TestWithParam<FrameRow> {};

TEST_P(Frames, AreCutTheSameWhereverThePiecesEnd) {
  const FrameRow& row = GetParam();
  for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}, row.stream.size()}) {
    EXPECT_EQ(frames_of(row.stream, std::max<std::size_t>(piece, 1)), row.frames) << piece;
  }
}

INSTANTIATE_TEST_SUITE_P(
    FrameReader, Frames,
    ::testing::Values(
        FrameRow{"One", "Content-Length: 2\r\n\r\n{}", {"{}"}},
        FrameRow{"Two", "Content-Length: 1\r\n\r\nAContent-Length: 3\r\n\r\nBCD", {"A", "BCD"}},
        FrameRow{"OtherFieldsAndAnyCase",
                 "Content-Type: application/vscode-jsonrpc; charset=utf-8\r\n"
                 "content-length:  4 \r\n\r\nabcd",
                 {"abcd"}},
        FrameRow{"EmptyBody", "Content-Length: 0\r\n\r\n", {""}},
        FrameRow{"WithoutLengthIsMalformedAndTheNextIsRead",
                 "X: 1\r\n\r\nContent-Length: 1\r\n\r\nZ",
                 {"!", "Z"}},
        FrameRow{"LengthNoNumber", "Content-Length: 1x\r\n\r\n", {"!"}},
        FrameRow{"LengthTooLarge", "Content-Length: 99999999999999999999\r\n\r\n", {"!"}},
        FrameRow{"BodyNotYetWhole", "Content-Length: 10\r\n\r\nabc", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameReader, DropsAHeaderThatNeverEnds) {
  FrameReader reader;
  reader.feed(std::string(FrameReader::largest_header + 1, 'x'));
  const auto frame = reader.next();
  ASSERT_TRUE(frame);
  EXPECT_TRUE(frame->malformed);
  reader.feed("Content-Length: 1\r\n\r\nQ");
  EXPECT_EQ(reader.next()->body, "Q");
}

TEST(FrameReader, FramedGivesTheLength) {
  EXPECT_EQ(framed("{\"a\":1}"), "Content-Length: 7\r\n\r\n{\"a\":1}");
}

}  // namespace
}  // namespace velt::lsp
