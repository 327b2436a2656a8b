#include "reformat/reformat_lines.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "testing/pass_outcome.h"

namespace velt {
namespace {

void expect_both_paths_agree(const std::string& source, const PassSettings& pass) {
  const PassOutcome general = outcome_of_pass(source, pass, LinePath::general_rules_only);
  const PassOutcome fast = outcome_of_pass(source, pass, LinePath::fast);
  EXPECT_EQ(fast.stop, general.stop);
  EXPECT_EQ(fast.console, general.console);
  EXPECT_EQ(fast.work, general.work);
  EXPECT_EQ(fast.calls, general.calls);
  // A write that fails stops the run within a line, which the fast path has taken whole: the
  // state is then left at that line's end, which nothing reads after the stop.
  if (general.stop != 39) {
    EXPECT_EQ(fast.level, general.level);
    EXPECT_EQ(fast.previous_head, general.previous_head);
  }
}

/// Lines of keywords in both cases, names, blanks and tabs, of 0 to 300 bytes; most end in
/// CR LF, some in a lone CR or CR LF LF; some programs hold a Ctrl-Z, an LF alone or a NUL.
std::string keyword_soup(unsigned seed) {
  std::mt19937 random(seed);
  const auto chance = [&](unsigned one_in) { return random() % one_in == 0; };
  const char* const words[] = {"IF ",   "THEN", "then",   "DO",   "do ",      "WHILE", "whilE",
                               "END",   "ELSE", "NEXT",   "WEND", "LOOP",     "TYPE",  "SELECT",
                               "FOR",   "For ", "DEF FN", "SUB ", "FUNCTION", "'---",  "x",
                               "X = 1", " ",    "  ",     "\t",   "\xE9",     ":"};
  std::string bytes;
  while (bytes.size() < 12000) {
    const std::size_t length = chance(10) ? random() % 301 : random() % 70;
    std::string line;
    while (line.size() < length) line += words[random() % std::size(words)];
    bytes += line.substr(0, length);
    bytes += chance(17) ? "\r" : chance(17) ? "\r\n\n" : "\r\n";
  }
  if (chance(3)) bytes.insert(bytes.size() - random() % 3000, 1, '\x1A');
  if (chance(4)) bytes.insert(bytes.size() - random() % 3000, 1, chance(2) ? '\n' : '\0');
  return bytes;
}

TEST(ReformatAllLines, TheFastPathDoesWhatTheGeneralRulesDo) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    PassSettings pass;
    pass.options.indent_step = static_cast<std::uint16_t>(seed % 10);
    pass.options.separators_on = seed % 3 == 0;
    const std::size_t limits[] = {1024, 1, 7, 61, 333};
    pass.read_limit = limits[seed % 5];
    expect_both_paths_agree(keyword_soup(seed), pass);
  }
}

// Lines of every length around the point where the buffer is written out, and the run made to
// fail at each of its first writes and reads.
TEST(ReformatAllLines, TheFastPathWritesAndFailsInTheSamePieces) {
  std::string source;
  for (std::size_t size = 2; size <= 256; ++size) {
    for (int i = 0; i < 5; ++i) {
      const std::size_t blanks = (size - 2) / 3;
      source += std::string(blanks, ' ') + std::string(size - 2 - blanks, 'a' + i % 26) + "\r\n";
    }
  }
  PassSettings pass;
  expect_both_paths_agree(source, pass);
  for (const HostOp op : {HostOp::write, HostOp::read}) {
    for (int nth = 1; nth <= 6; ++nth) {
      SCOPED_TRACE(nth);
      pass.failing = op;
      pass.failing_nth = nth;
      expect_both_paths_agree(source, pass);
    }
  }
}

// A header's three lines cross the point where the buffer is written out at every place, each
// header is in turn the line that completes a progress mark, and the run is made to fail at
// each write: the header is read, and counted, before its first separator is written.
TEST(ReformatAllLines, FramedHeadersAreWrittenAndFailInTheSamePieces) {
  PassSettings pass;
  pass.options.separators_on = true;
  pass.failing = HostOp::write;
  for (std::size_t lines_before = 0; lines_before < 11; ++lines_before) {
    std::string source;
    for (std::size_t i = 0; i < lines_before; ++i) source += "x\r\n";
    for (std::size_t size = 4; size <= 120; ++size) {
      source += "SUB " + std::string(size - 4, 'p') + "\r\nx\r\n";
    }
    for (int nth = 0; nth <= 24; ++nth) {
      SCOPED_TRACE(testing::Message() << lines_before << " lines before, write " << nth);
      pass.failing_nth = nth;
      expect_both_paths_agree(source, pass);
    }
  }
}

TEST(ReformatAllLines, DeepBlocksAndFramedHeadersStopAlike) {
  std::string source;
  for (int i = 0; i < 40; ++i) source += "FOR I = 1 TO 3\r\nSUB X" + std::string(i, 'y') + "\r\n";
  PassSettings pass;
  pass.options.indent_step = 9;
  expect_both_paths_agree(source, pass);
  pass.options.separators_on = true;
  expect_both_paths_agree(source, pass);
}

}  // namespace
}  // namespace velt
