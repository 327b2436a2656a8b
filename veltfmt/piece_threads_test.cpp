#include "veltfmt/piece_threads.h"

#include <gtest/gtest.h>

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

struct Outcome {
  std::string layout;
  Formatted formatted;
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

}  // namespace
}  // namespace velt
