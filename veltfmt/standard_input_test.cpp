/*
 * Runs format_standard_input against a host held in memory, with options parsed from real
 * command-line arguments. Each case compares output, messages and status exactly, since an
 * editor's filter depends on all three. The tests cover text that can be laid out, text that is
 * handed back, and input that cannot be read.
 */
#include "veltfmt/standard_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/faulty_host.h"
#include "testing/memory_host.h"

namespace velt {
namespace {

/// What the note on a binary file says it likely is, and its line's end.
const std::string binary_note =
    "likely a program saved in QuickBASIC's binary form; save it as text to format it\n";

Options options_of(std::vector<std::string> arguments) {
  // A mistyped option in a case fails here, before it can show up as a puzzling report.
  const ParsedCommandLine parsed = parse_command_line(arguments);
  EXPECT_EQ(parsed.error, "");
  return parsed.options;
}

Report formatted(Host& host, const Options& options) {
  LayoutSettingsMerge settings(options);
  Report report;
  format_standard_input(options, settings, host, report);
  return report;
}

TEST(StandardInput, EachWayOfReportingTellsWhatTheLayoutChanges) {
  struct Case {
    std::vector<std::string> arguments;
    std::string input;
    std::string output;
    int status;
  };
  // The two differ only in the two spaces before PRINT, the indentation expected when no option
  // sets another.
  const std::string messy = "IF a THEN\nPRINT\nEND IF\n";
  const std::string tidy = "IF a THEN\n  PRINT\nEND IF\n";
  // With -l and -c a changed input prints its name, but only -c turns that into status 1; -d shows
  // a change and keeps status 0.
  const Case cases[] = {
      {{}, messy, tidy, 0},
      {{}, tidy, tidy, 0},
      {{"-i", "4"}, tidy, "IF a THEN\n    PRINT\nEND IF\n", 0},
      {{"-l"}, messy, "<standard input>\n", 0},
      {{"-l", "--stdin-filename", "a b.bas"}, messy, "a b.bas\n", 0},
      {{"-l"}, tidy, "", 0},
      {{"-c"}, messy, "<standard input>\n", 1},
      {{"-c"}, tidy, "", 0},
      {{"-d"}, tidy, "", 0},
      {{"-d", "--stdin-filename=x.bas"},
       messy,
       "--- x.bas\n+++ x.bas\n@@ -1,3 +1,3 @@\n IF a THEN\n-PRINT\n+  PRINT\n END IF\n",
       0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(::testing::PrintToString(test.arguments) + " " + test.input);
    MemoryHost host;
    host.set_standard_input(test.input);
    const Report report = formatted(host, options_of(test.arguments));
    EXPECT_EQ(report.output, test.output);
    EXPECT_EQ(report.messages, "");
    EXPECT_EQ(report.status, test.status);
  }
}

TEST(StandardInput, WhatCannotBeLaidOutIsPrintedAsItWasReadWithTheReason) {
  // The length is given because the text holds a NUL: without it the string would end after the
  // first 6 of its 8 bytes.
  const std::string binary("PRINT\n\0\n", 8);
  const std::string unbalanced = "PRINT\n NEXT\n";
  struct Case {
    std::vector<std::string> arguments;
    std::string input;
    std::string output;
    std::string messages;
  };
  // The same binary input comes back under no options but not under -l, whose output is a list of
  // names; the message and the error status stay the same.
  const Case cases[] = {
      {{}, binary, binary, "<standard input>: binary file, not changed: " + binary_note},
      {{"-l"}, binary, "", "<standard input>: binary file, not changed: " + binary_note},
      {{"--strict"},
       unbalanced,
       unbalanced,
       "<standard input>:2: NEXT without FOR\n"
       "<standard input>: not changed: its structure warnings are errors under --strict\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(::testing::PrintToString(test.arguments));
    MemoryHost host;
    host.set_standard_input(test.input);
    const Report report = formatted(host, options_of(test.arguments));
    EXPECT_EQ(report.output, test.output);
    EXPECT_EQ(report.messages, test.messages);
    EXPECT_EQ(report.status, status_error);
  }
}

TEST(StandardInput, AFailedReadIsToldInTheSystemsWords) {
  MemoryHost memory;
  memory.set_standard_input("PRINT\n");
  FaultyHost host(memory);
  // The very first read fails, so there is no text to give back and the output stays empty, even
  // though these options print the result.
  host.fail(HostOp::read_standard_input, 1, access_denied);
  const Report report = formatted(host, options_of({"--stdin-filename=in.bas"}));
  EXPECT_EQ(report.output, "");
  EXPECT_EQ(report.messages, "in.bas: cannot read: permission denied\n");
  EXPECT_EQ(report.status, status_error);
}

}  // namespace
}  // namespace velt
