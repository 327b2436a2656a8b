/*
 * Checks when Console hands its text over, with a terminal that records each write and a clock
 * that moves only when a test sets it. One test covers pacing on a terminal, the other buffering
 * elsewhere.
 */
#include "common/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velt {
namespace {

/// A terminal that keeps each piece of console text it is handed.
class ScreenTerminal final : public Terminal {
 public:
  explicit ScreenTerminal(bool watched) : watched_(watched) {}

  int read_standard_input(std::string&) override { return ok; }
  int read_standard_input_some(std::span<char>, std::size_t& got) override {
    got = 0;
    return ok;
  }
  int write_standard_output(std::string_view) override { return ok; }
  // Copies the bytes, because the view points into Console's buffer, which later text overwrites.
  void write_console(std::string_view bytes) override { writes.emplace_back(bytes); }
  void write_diagnostic(std::string_view) override {}
  bool console_is_terminal() override { return watched_; }

  std::vector<std::string> writes;

 private:
  bool watched_;
};

class SetClock final : public Clock {
 public:
  std::uint64_t milliseconds() override { return now; }
  std::uint64_t now = 1000;
};

TEST(Console, OnATerminalTextShowsAtOnceThenOncePerDelayOfTheClock) {
  ScreenTerminal terminal(true);
  SetClock clock;
  Console console(terminal, clock);
  console.put("a");
  // At 1049, 49 ms after the first write, "b" and "c" must wait; one more millisecond reaches the
  // delay, and "d" takes them along.
  clock.now += Console::terminal_delay_ms - 1;
  console.put('b');
  console.put("c");
  EXPECT_EQ(terminal.writes, std::vector<std::string>{"a"});
  clock.now += 1;
  console.put('d');
  EXPECT_EQ(terminal.writes, (std::vector<std::string>{"a", "bcd"}));
  console.put("e");
  console.flush();
  EXPECT_EQ(terminal.writes, (std::vector<std::string>{"a", "bcd", "e"}));
}

TEST(Console, ElsewhereTextWaitsForTheFlushOrAFullBufferWhateverTheClock) {
  ScreenTerminal terminal(false);
  SetClock clock;
  Console console(terminal, clock);
  console.put("ab");
  clock.now += 10 * Console::terminal_delay_ms;
  console.put('c');
  EXPECT_TRUE(terminal.writes.empty());
  // Three bytes are queued already, so 4093 of these fill the buffer and force one write of 4096;
  // the other 907 wait for the flush.
  console.put(std::string(5000, 'x'));
  ASSERT_EQ(terminal.writes.size(), 1u);
  EXPECT_EQ(terminal.writes[0].size(), 4096u);
  console.flush();
  ASSERT_EQ(terminal.writes.size(), 2u);
  EXPECT_EQ(terminal.writes[0].substr(0, 4) + terminal.writes[1].substr(0, 1), "abcxx");
  EXPECT_EQ(terminal.writes[0].size() + terminal.writes[1].size(), 5003u);
}

}  // namespace
}  // namespace velt
