/*
 * Feeds byte streams to a FrameReader and checks the bodies and malformed marks that come out. The
 * table rows run each stream in several piece sizes, so that cuts fall inside names, line ends and
 * bodies. The later tests keep one reader across feeds, because its skipping, and whether it has
 * already reported a malformed header, carry over from one call of next() to the following one.
 */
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
    // One feed can complete several frames, as the whole-stream run of row Two does, so next() is
    // drained before another piece goes in.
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

// The number in LengthTooLarge overflows a 64-bit std::size_t in from_chars, so it is refused as
// no number before largest_body is ever compared.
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
  // An x may stand in a field name, so only the size refuses this line: 65537 bytes, one over
  // largest_header. With exactly 65536, next() would return nothing and wait.
  reader.feed(std::string(FrameReader::largest_header + 1, 'x'));
  const auto frame = reader.next();
  ASSERT_TRUE(frame);
  EXPECT_TRUE(frame->malformed);
  reader.feed("Content-Length: 1\r\n\r\nQ");
  EXPECT_EQ(reader.next()->body, "Q");
}

TEST(FrameReader, TellsABodyWithoutItsHeaderAtOnce) {
  // A client that waits for the answer sends nothing more: the reader must not wait either.
  FrameReader reader;
  // The opening brace can stand in no field name, so the line is refused although no line end has
  // come.
  reader.feed(R"({"jsonrpc":"2.0","id":1,"method":"shutdown"})");
  const auto frame = reader.next();
  ASSERT_TRUE(frame);
  EXPECT_TRUE(frame->malformed);
  EXPECT_EQ(frame->problem, "a header line that is no \"Name: value\"");
  EXPECT_FALSE(reader.inside_message());
  reader.feed("Content-Length: 1\r\n\r\nQ");
  EXPECT_EQ(reader.next()->body, "Q");
}

TEST(FrameReader, SkipsToAHeaderNameCutByTheEndOfTheBytes) {
  FrameReader reader;
  reader.feed("X: 1\r\n\r\n" + std::string(FrameReader::largest_header * 4, '{') + "Content-Le");
  const auto frame = reader.next();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->problem, "a header without a Content-Length");
  // Skips the 262144 braces and stops at "Content-Le", 10 of the name's 14 bytes, so the reader
  // stays in its skipping state until the rest arrives.
  EXPECT_FALSE(reader.next());
  EXPECT_TRUE(reader.inside_message());  // the start of a name, cut by the end of the bytes
  reader.feed("ngth: 2\r\n\r\nAB");
  const auto next = reader.next();
  ASSERT_TRUE(next);
  EXPECT_FALSE(next->malformed);
  EXPECT_EQ(next->body, "AB");
  EXPECT_FALSE(reader.inside_message());
}

TEST(FrameReader, FramedGivesTheLength) {
  EXPECT_EQ(framed("{\"a\":1}"), "Content-Length: 7\r\n\r\n{\"a\":1}");
}

}  // namespace
}  // namespace velt::lsp
