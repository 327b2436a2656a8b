#include "reformat/reformat_lines.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/fatal_stop.h"
#include "host/faulty_host.h"
#include "host/memory_host.h"

namespace velt {
namespace {

/// Everything a pass over a source leaves: the host calls in order (the sizes of the reads and
/// writes among them), the console, the work file, the stop and the state.
struct Outcome {
  std::vector<std::string> calls;
  std::string console;
  std::string work;
  int stop = 0;
  unsigned level = 0;
  std::string previous_head;
};

struct Pass {
  RunOptions options;
  std::size_t read_limit = 1024;
  HostOp failing = HostOp::remove;  // none of a pass
  int failing_nth = 0;
};

Outcome outcome_of(const std::string& source, const Pass& pass, LinePath path) {
  MemoryHost memory;
  memory.put_file("IN.BAS", source);
  memory.limit_reads_to(pass.read_limit);
  FaultyHost host(memory);
  host.fail(pass.failing, pass.failing_nth, 39);
  Outcome outcome;
  {
    Console console(host);
    TextFiles files(host);
    TextFile in;
    TextFile out;
    EXPECT_TRUE(files.open_text_file(in, "IN.BAS", FileMode::read));
    EXPECT_TRUE(files.open_text_file(out, "OUT.LST", FileMode::create));
    ReformatState state;
    try {
      reformat_all_lines(files, in, out, pass.options, console, state, path);
      files.close_all_registered();
    } catch (const FatalStop& stop) {
      outcome.stop = files.store_held_back_output(stop.number);
      files.close_all_after_stop();
    }
    console.flush();
    outcome.level = state.level;
    outcome.previous_head = std::string(state.previous_head.view());
  }
  outcome.calls = host.calls();
  outcome.console = memory.console();
  outcome.work = memory.contents("OUT.LST");
  return outcome;
}

void expect_both_paths_agree(const std::string& source, const Pass& pass) {
  const Outcome general = outcome_of(source, pass, LinePath::general_rules_only);
  const Outcome fast = outcome_of(source, pass, LinePath::fast);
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
    Pass pass;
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
  Pass pass;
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

TEST(ReformatAllLines, DeepBlocksAndFramedHeadersStopAlike) {
  std::string source;
  for (int i = 0; i < 40; ++i) source += "FOR I = 1 TO 3\r\nSUB X" + std::string(i, 'y') + "\r\n";
  Pass pass;
  pass.options.indent_step = 9;
  expect_both_paths_agree(source, pass);
  pass.options.separators_on = true;
  expect_both_paths_agree(source, pass);
}

}  // namespace
}  // namespace velt
