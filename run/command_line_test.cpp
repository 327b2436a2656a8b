/*
 * Pins down the DOS reading of the command line: options and base name from a tail, the tail made
 * from separate arguments, and the options lost to the 126-byte cut. The first and last tests run
 * over tables and name the failing row by its text; the middle one goes through PosixHost to join
 * the arguments as a real run does.
 */
#include "run/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/posix_host.h"

namespace velt {
namespace {

// The base names are exact, blanks included: "DEMO " comes from a tail where a blank stands
// between name and option, "DEMO" from "DEMO/S". A tail that begins with an option or an extension
// has an empty base name.
const struct TailCase {
  const char* tail;
  const char* base_name;
  unsigned indent_step;
  bool separators_on;
} tail_cases[] = {
    {"", "", 2, false},
    {" ", "", 2, false},
    {" /S DEMO", "", 2, true},
    {" .BAS", "", 2, false},
    {" demo", "DEMO", 2, false},
    {" DEMO.BAS", "DEMO", 2, false},
    {" demo.txt", "DEMO", 2, false},
    {" LONGFILENAME", "LONGFILE", 2, false},
    {" DEMO/S", "DEMO", 2, true},
    {" DEMO /I:4 /S", "DEMO ", 4, true},
    {" demo /s /i:4", "DEMO ", 4, true},
    {" DEMO /I:", "DEMO ", 0, false},
    {" DEMO /I:X", "DEMO ", 0, false},
    {" DEMO /I:12", "DEMO ", 1, false},
    {" DEMO /I: 4", "DEMO ", 0, false},
    {" DEMO /I:9", "DEMO ", 9, false},
    {" C:\\SRC\\DEMO", "C:\\SRC\\D", 2, false},
    {" DEMO X", "DEMO X", 2, false},
    {" *", "*", 2, false},
    {" \tdemo  ", "DEMO", 2, false},
    {" AB.C/D", "AB", 2, false},
    {" A/B.C", "A", 2, false},
};

TEST(CommandLine, OptionsAndBaseNameFromTheTail) {
  for (const TailCase& c : tail_cases) {
    SCOPED_TRACE(c.tail);
    const RunOptions options = options_from_command_line(ShortText(c.tail));
    EXPECT_EQ(options.base_name, std::string_view(c.base_name));
    EXPECT_EQ(options.indent_step, c.indent_step);
    EXPECT_EQ(options.separators_on, c.separators_on);
  }
}

std::string tail_of(std::vector<const char*> arguments) {
  // The host's function expects the program's name as the first argument and leaves it out of the
  // line.
  arguments.insert(arguments.begin(), "velt");
  const std::string line =
      PosixHost::command_line_after_program(static_cast<int>(arguments.size()), arguments.data());
  return std::string(command_tail_from_text(line).view());
}

TEST(CommandLine, TailIsTheArgumentsAsDosHandsThem) {
  EXPECT_EQ(tail_of({}), "");
  EXPECT_EQ(tail_of({"DEMO X"}), " DEMO X");
  EXPECT_EQ(tail_of({"DEMO", "/I:4", "/S"}), " DEMO /I:4 /S");
  EXPECT_EQ(tail_of({"DEMO\r/S"}), " DEMO");
  const std::string long_argument(200, 'x');
  // " DEMO " takes 6 of the 126 bytes, which leaves room for 120 of the 200 letters.
  EXPECT_EQ(tail_of({"DEMO", long_argument.c_str()}), " DEMO " + std::string(120, 'x'));
}

TEST(CommandLine, NamesTheOptionsThatTheCutDrops) {
  // 24 options of 5 bytes make 120, and " DEMO" brings the line to 125, one short of the limit. In
  // " /S" the blank is then the last byte kept and the option is lost whole; in "/S" the slash is
  // kept and the S is lost. In the last case the "/S" follows a CR, so it was no part of the line.
  const std::string steps = [] {
    std::string text;
    for (int i = 0; i < 24; ++i) text += " /I:4";
    return text;
  }();
  const struct {
    std::string line;
    std::vector<std::string> lost;
  } cases[] = {
      {" DEMO /I:4 /S", {}},
      {" DEMO" + steps + " /S", {"/S"}},
      {" DEMO" + steps + " /S /I:3", {"/S", "/I:3"}},
      {" DEMO" + steps + "/S", {"/S"}},  // cut inside the word: its last letter is lost
      {" DEMO" + steps + " x\r /S", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(options_cut_off(c.line), c.lost);
  }
}

}  // namespace
}  // namespace velt
