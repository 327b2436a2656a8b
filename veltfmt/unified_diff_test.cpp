/*
 * Checks the diff text byte for byte against literals written out by hand. Small builders make
 * numbered texts and identity alignments, so a case can name just the lines that differ. Tables
 * then feed `unified_diff` with a text pair and an alignment, and compare hunks and headers
 * separately. Splitting is tested on its own, since line numbers in an alignment rely on where
 * lines end.
 */
#include "veltfmt/unified_diff.h"

#include <gtest/gtest.h>

#include <numeric>

namespace velt {
namespace {

/// "1\n" to "N\n", with the lines in `changed` indented by two blanks.
std::string numbered(std::size_t count, std::vector<std::size_t> changed = {}) {
  // `numbered(3, {2})` gives "1\n  2\n3\n": indenting alters a line's text but not its number, so
  // the identity alignment still fits.
  std::string text;
  for (std::size_t line = 1; line <= count; ++line) {
    const bool indented = std::find(changed.begin(), changed.end(), line) != changed.end();
    text += (indented ? "  " : "") + std::to_string(line) + "\n";
  }
  return text;
}

std::vector<std::size_t> one_to_one(std::size_t count) {
  std::vector<std::size_t> origin(count);
  // Counting starts at 1 because origins are 1-based and 0 marks a new line.
  std::iota(origin.begin(), origin.end(), 1);
  return origin;
}

// A lone CR stays inside its line, and a final line feed opens no extra empty line.
TEST(SplitLines, KeepsEachLinesOwnEndAndALastLineWithoutOne) {
  EXPECT_EQ(split_lines("a\r\nb\rc\nd"), (std::vector<std::string_view>{"a\r\n", "b\rc\n", "d"}));
  EXPECT_EQ(split_lines("\n\n"), (std::vector<std::string_view>{"\n", "\n"}));
  EXPECT_TRUE(split_lines("").empty());
}

TEST(UnifiedDiff, BuildsHunksFromTheAlignment) {
  struct Case {
    const char* what;
    std::string before;
    std::string after;
    std::vector<std::size_t> origin;
    std::string hunks;  // the diff after its two header lines
  };
  const Case cases[] = {
      {"one line in the middle", numbered(10), numbered(10, {5}), one_to_one(10),
       "@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+  5\n 6\n 7\n 8\n"},
      {"the last line", numbered(10), numbered(10, {10}), one_to_one(10),
       "@@ -7,4 +7,4 @@\n 7\n 8\n 9\n-10\n+  10\n"},
      {"changes seven lines apart: two hunks", numbered(12), numbered(12, {2, 10}), one_to_one(12),
       "@@ -1,5 +1,5 @@\n 1\n-2\n+  2\n 3\n 4\n 5\n"
       "@@ -7,6 +7,6 @@\n 7\n 8\n 9\n-10\n+  10\n 11\n 12\n"},
      {"changes six lines apart: one hunk", numbered(12), numbered(12, {2, 9}), one_to_one(12),
       "@@ -1,12 +1,12 @@\n 1\n-2\n+  2\n 3\n 4\n 5\n 6\n 7\n 8\n-9\n+  9\n 10\n 11\n 12\n"},
      {"separators added around a header that moves",
       "  SUB A\nEND SUB\n",
       "'-----\nSUB A\n'-----\nEND SUB\n",
       {0, 1, 0, 2},
       "@@ -1,2 +1,4 @@\n-  SUB A\n+'-----\n+SUB A\n+'-----\n END SUB\n"},
      {"a line that no line comes from",
       "1\n2\n3\n",
       "1\n3\n",
       {1, 3},
       "@@ -1,3 +1,2 @@\n 1\n-2\n 3\n"},
      {"into an empty text", "", "X\n", {0}, "@@ -0,0 +1 @@\n+X\n"},
      {"no line end at the end",
       "A\n B",
       "A\nB",
       {1, 2},
       "@@ -1,2 +1,2 @@\n A\n- B\n\\ No newline at end of file\n+B\n\\ No newline at end of "
       "file\n"},
      {"CR LF line ends kept",
       "A\r\n  B \r\n",
       "A\r\nB\r\n",
       {1, 2},
       "@@ -1,2 +1,2 @@\n A\r\n-  B \r\n+B\r\n"},
      {"an origin of the wrong length: every line changed",
       "A\nB\n",
       "A\nC\n",
       {1},
       "@@ -1,2 +1,2 @@\n-A\n-B\n+A\n+C\n"},
      {"an origin out of order: every line changed",
       "A\nB\n",
       "B\nA\n",
       {2, 1},
       "@@ -1,2 +1,2 @@\n-A\n-B\n+B\n+A\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unified_diff("dir/f.bas", c.before, c.after, c.origin),
              "--- dir/f.bas\n+++ dir/f.bas\n" + c.hunks)
        << c.what;
  }
}

TEST(UnifiedDiff, QuotesANameInTheHeadersWherePatchWouldMisreadIt) {
  struct Case {
    const char* name;
    const char* header;
  };
  const Case cases[] = {
      {"dir/f.bas", "dir/f.bas"},
      {"my dir/f.bas", "\"my dir/f.bas\""},
      {"f\t.bas", "\"f\\t.bas\""},
      {"f\n+++ Makefile\n.bas", "\"f\\n+++ Makefile\\n.bas\""},
  };
  for (const Case& c : cases) {
    // The texts must differ, as equal ones give no headers to inspect.
    const std::string diff = unified_diff(c.name, "A\n", " A\n", one_to_one(1));
    // Cutting at the first "@@" leaves just the headers, so no name in the table may contain it.
    EXPECT_EQ(diff.substr(0, diff.find("@@")),
              "--- " + std::string(c.header) + "\n+++ " + c.header + "\n")
        << c.header;
  }
}

TEST(UnifiedDiff, IsEmptyForEqualTexts) {
  EXPECT_EQ(unified_diff("f", numbered(5), numbered(5), one_to_one(5)), "");
  EXPECT_EQ(unified_diff("f", "", "", {}), "");
}

}  // namespace
}  // namespace velt
