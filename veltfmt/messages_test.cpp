/*
 * Checks the exact text of names and messages as users and other programs see them. Name quoting
 * runs from one table through three settings; the other tests call a function directly and compare
 * the whole string. Where the result depends on the system, the tests pass the choice in, so both
 * systems' forms are checked on either one.
 */
#include "veltfmt/messages.h"

#include <gtest/gtest.h>

#include "testing/memory_host.h"

namespace velt {
namespace {

TEST(QuotedName, QuotesAndEscapesOnlyTheNamesThatNeedIt) {
  struct Case {
    std::string name;
    std::string posix;    // as a message shows it where "/" alone separates
    std::string windows;  // where "\" separates too
    std::string header;   // in a diff's header, on POSIX
  };
  // The rows go from names left alone to those with control bytes, quotes and backslashes. 0x1F
  // and 0x7F are the edges of the control range, and 0xFF shows that high bytes stay. The name
  // with a NUL is given its length, 3, since a plain literal would end at the NUL.
  const Case cases[] = {
      {"src/a.bas", "src/a.bas", "src/a.bas", "src/a.bas"},
      {"my file.bas", "my file.bas", "my file.bas", "\"my file.bas\""},
      {"caf\xC3\xA9.bas", "caf\xC3\xA9.bas", "caf\xC3\xA9.bas", "caf\xC3\xA9.bas"},
      {"\xFF.bas", "\xFF.bas", "\xFF.bas", "\xFF.bas"},
      {"a\nb.bas", "\"a\\nb.bas\"", "\"a\\nb.bas\"", "\"a\\nb.bas\""},
      {"\x1B[31m.bas", "\"\\033[31m.bas\"", "\"\\033[31m.bas\"", "\"\\033[31m.bas\""},
      {"\a\b\t\v\f\r", "\"\\a\\b\\t\\v\\f\\r\"", "\"\\a\\b\\t\\v\\f\\r\"",
       "\"\\a\\b\\t\\v\\f\\r\""},
      {std::string("n\0l", 3), "\"n\\000l\"", "\"n\\000l\"", "\"n\\000l\""},
      {"\x01\x1F\x7F", "\"\\001\\037\\177\"", "\"\\001\\037\\177\"", "\"\\001\\037\\177\""},
      {"say \"hi\".bas", "\"say \\\"hi\\\".bas\"", "\"say \\\"hi\\\".bas\"",
       "\"say \\\"hi\\\".bas\""},
      {"dir\\a.bas", "\"dir\\\\a.bas\"", "dir\\a.bas", "\"dir\\\\a.bas\""},
      {"dir\\a\n.bas", "\"dir\\\\a\\n.bas\"", "\"dir\\\\a\\n.bas\"", "\"dir\\\\a\\n.bas\""},
      {"", "", "", ""},
  };
  // Set outright, not left to the default, which follows the system the test is built on.
  NameQuoting posix;
  posix.backslash_separates = false;
  NameQuoting windows;
  windows.backslash_separates = true;
  NameQuoting header = posix;
  header.blanks = true;
  for (const Case& c : cases) {
    EXPECT_EQ(quoted_name(c.name, posix), c.posix) << c.posix;
    EXPECT_EQ(quoted_name(c.name, windows), c.windows) << c.posix;
    EXPECT_EQ(quoted_name(c.name, header), c.header) << c.posix;
  }
}

TEST(ListedName, EndsWithANewlineOrWithNulAndThenStaysRaw) {
  EXPECT_EQ(listed_name("a.bas", false), "a.bas\n");
  EXPECT_EQ(listed_name("a\nb.bas", false), shown_name("a\nb.bas") + "\n");
  // Seven bytes of name and the NUL make 8; without the length the expected string would lose its
  // NUL.
  EXPECT_EQ(listed_name("a\nb.bas", true), std::string("a\nb.bas\0", 8));
}

TEST(TypedInputNote, SaysWhereTheTextComesFromAndHowToEndItOnEachSystem) {
  EXPECT_EQ(typed_input_note("Ctrl-D"),
            "veltfmt: reading a program from standard input, the terminal; end it with Ctrl-D "
            "at the start of a line, or name the files to format: veltfmt FILE...\n");
  EXPECT_EQ(typed_input_note("Ctrl-Z then Enter"),
            "veltfmt: reading a program from standard input, the terminal; end it with Ctrl-Z "
            "then Enter at the start of a line, or name the files to format: veltfmt FILE...\n");
#ifdef _WIN32
  EXPECT_EQ(end_of_typed_input, "Ctrl-Z then Enter");
#else
  EXPECT_EQ(end_of_typed_input, "Ctrl-D");
#endif
}

TEST(StandardOutputFailure, UsesTheSystemsWordsAndSaysNothingOfABrokenPipe) {
  MemoryHost host;
  // No refusal has been set up yet, so the words expected here are those of describe_error().
  EXPECT_EQ(standard_output_failure(host, disk_full),
            "veltfmt: standard output: no space left on the device\n");
  host.refuse_standard_output(invalid_handle, "Bad file descriptor");
  EXPECT_EQ(standard_output_failure(host, invalid_handle),
            "veltfmt: standard output: Bad file descriptor\n");
  // The host was given words for a refusal just above, yet a broken pipe must still yield an empty
  // line.
  EXPECT_EQ(standard_output_failure(host, broken_pipe), "");
}

}  // namespace
}  // namespace velt
