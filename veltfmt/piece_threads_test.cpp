#include "veltfmt/piece_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "testing/faulty_host.h"
#include "testing/memory_host.h"

namespace velt {
namespace {

/// An untidy program of at least `bytes` bytes, with a structure warning near its end.
std::string untidy_program(std::size_t bytes) {
  const std::string block =
      "SUB A\r\nFOR I = 1 TO 2\r\n   PRINT \"x: 'y\"; I ' c\r\nNEXT\r\nEND SUB\r\n";
  std::string text;
  while (text.size() < bytes) text += block;
  return text + "NEXT\r\n";
}

/// `depth` IFs nested, each with a comment of `comment` bytes: a layout many times its size.
std::string nested_program(std::size_t depth, std::size_t comment) {
  const std::string opening = "IF A THEN ' " + std::string(comment, 'c') + "\n";
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += opening;
  for (std::size_t i = 0; i < depth; ++i) text += "END IF\n";
  return text;
}

struct Outcome {
  std::string layout;
  Formatted formatted;
  std::size_t largest_taken = 0;  ///< the most bytes of layout taken at once
};

/// Formats the file "p.bas" of `host` in pieces, here or on threads.
Outcome formatted(Host& host, bool on_threads, LargeFileThreads& threads) {
  Handle directory = no_handle;
  Handle file = no_handle;
  EXPECT_EQ(host.open_directory("", directory), ok);
  EXPECT_EQ(host.open_read_at(directory, "p.bas", Links::not_followed, file), ok);
  FileIdentity identity;
  EXPECT_EQ(host.identify(file, identity), ok);
  PieceReader reader(host, file, identity.size);
  reader.let_go();
  std::string_view piece;
  Outcome outcome;
  outcome.formatted.read_error = reader.next(piece);
  const LayoutTaker take = [&](std::string& layout) {
    outcome.largest_taken = std::max(outcome.largest_taken, layout.size());
    outcome.layout += layout;
    layout.clear();
  };
  if (outcome.formatted.read_error == ok) {
    std::string out;
    outcome.formatted = on_threads ? threads.format(reader, piece, FormatOptions{}, take)
                                   : format_here(reader, piece, FormatOptions{}, out, take);
  }
  EXPECT_EQ(host.close(file), ok);
  EXPECT_EQ(host.close_directory(directory), ok);
  return outcome;
}

TEST(PieceThreads, ALargeFileIsLaidOutOnThreadsAsOnOneAndAsWhole) {
  const std::string text = untidy_program(9 << 20);
  const FormatResult whole = format_source(text, FormatOptions{});
  ASSERT_EQ(whole.warnings.size(), 1u);
  MemoryHost host;
  host.put_file("p.bas", text);
  LargeFileThreads threads(4);
  for (const bool on_threads : {false, true}) {
    SCOPED_TRACE(on_threads ? "on threads" : "here");
    const Outcome outcome = formatted(host, on_threads, threads);
    EXPECT_EQ(outcome.formatted.read_error, ok);
    EXPECT_FALSE(outcome.formatted.binary);
    EXPECT_TRUE(outcome.layout == whole.text);
    ASSERT_EQ(outcome.formatted.warnings.size(), 1u);
    EXPECT_EQ(outcome.formatted.warnings[0].line, whole.warnings[0].line);
  }
}

TEST(PieceThreads, ABinaryPieceOrAFailedReadEndsTheLayout) {
  MemoryHost memory;
  memory.put_file("p.bas", untidy_program(5 << 20) + std::string(1, '\0'));
  LargeFileThreads threads(2);
  for (const bool on_threads : {false, true}) {
    SCOPED_TRACE(on_threads ? "on threads" : "here");
    EXPECT_TRUE(formatted(memory, on_threads, threads).formatted.binary);
    FaultyHost host(memory);
    host.fail(HostOp::read, 3, access_denied);
    const Outcome outcome = formatted(host, on_threads, threads);
    EXPECT_EQ(outcome.formatted.read_error, access_denied);
    EXPECT_FALSE(outcome.formatted.binary);
  }
}

TEST(PieceThreads, ADeeplyNestedLayoutIsTakenInChunksOfAboutAPiece) {
  // 5 MB, laid out in 23 MB: its pieces' layouts grow to 13 times their size.
  const std::string text = nested_program(3000, 1700);
  const std::string whole = format_source(text, FormatOptions{}).text;
  ASSERT_GT(whole.size(), 4 * text.size());
  MemoryHost memory;
  memory.put_file("p.bas", text);
  LargeFileThreads threads(4);
  for (const bool on_threads : {false, true}) {
    SCOPED_TRACE(on_threads ? "on threads" : "here");
    const Outcome outcome = formatted(memory, on_threads, threads);
    EXPECT_TRUE(outcome.layout == whole);
    EXPECT_TRUE(outcome.formatted.warnings.empty());
    // The room of a piece and a line of the deepest.
    const std::size_t piece = on_threads ? large_piece_size : piece_size;
    EXPECT_LE(outcome.largest_taken, piece + piece / 4 + 64 * 1024);
    // A reader that fails while chunks are out ends the layout all the same.
    FaultyHost host(memory);
    host.fail(HostOp::read, 2, access_denied);
    EXPECT_EQ(formatted(host, on_threads, threads).formatted.read_error, access_denied);
  }
}

}  // namespace
}  // namespace velt
