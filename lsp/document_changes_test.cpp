/*
 * Compares changed_text with a plain reference that builds a fresh LineIndex over the whole text
 * for each ranged change. Fixed rows check both against a written-out result; generated changes
 * then need only the two to agree. Each list holds at least two changes, since a single one skips
 * the line tree and takes the same steps as the reference.
 */
#include "lsp/document_changes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace velt::lsp {
namespace {

/// The changes applied one at a time, each on an index of the whole text it finds.
std::string one_by_one(std::string text, const std::vector<ContentChange>& changes,
                       PositionEncoding encoding) {
  for (const ContentChange& change : changes) {
    if (!change.range) {
      text = change.text;
      continue;
    }
    const LineIndex index(text, encoding);
    const std::size_t start = index.offset_of(change.range->start);
    // A range that ends before it starts becomes empty at its start: from character 2 back to 1,
    // the text goes in at 2 and nothing is removed.
    const std::size_t end = std::max(start, index.offset_of(change.range->end));
    text.replace(start, end - start, change.text);
  }
  return text;
}

ContentChange change(std::size_t line, std::size_t character, std::size_t end_line,
                     std::size_t end_character, std::string text) {
  return {Range{{line, character}, {end_line, end_character}}, std::move(text)};
}

struct ChangesRow {
  // Becomes the suffix of the test's name, so GoogleTest needs it unique and free of blanks.
  const char* name;
  std::string text;
  std::vector<ContentChange> changes;
  std::string expected;
};

class ManyChanges : public ::testing::TestWithParam<ChangesRow> {};

TEST_P(ManyChanges, GiveWhatEachAppliedInTurnGives) {
  const ChangesRow& row = GetParam();
  EXPECT_EQ(changed_text(row.text, row.changes, PositionEncoding::utf16), row.expected);
  EXPECT_EQ(one_by_one(row.text, row.changes, PositionEncoding::utf16), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    DocumentChanges, ManyChanges,
    ::testing::Values(
        ChangesRow{"TypedInTurn",
                   "A\nB\n",
                   {change(0, 1, 0, 1, "x"), change(0, 2, 0, 2, "y")},
                   "Axy\nB\n"},
        ChangesRow{"LinesJoinedAndSplit",
                   "one\ntwo\nthree",
                   {change(0, 3, 1, 0, " "), change(1, 0, 1, 5, "3\n4"), change(0, 0, 0, 0, "0\n")},
                   "0\none two\n3\n4"},
        ChangesRow{"LoneCrMeetsLineFeed",
                   "a\rb\nc",
                   {change(1, 0, 1, 1, ""), change(1, 0, 1, 0, "\n"), change(0, 0, 0, 0, "z")},
                   "za\r\n\nc"},
        ChangesRow{"PastTheEndAndBackwards",
                   "ab\ncd",
                   {change(9, 9, 9, 9, "!"), change(0, 2, 0, 1, "?"), change(1, 0, 0, 0, "<")},
                   "ab?\n<cd!"},
        ChangesRow{"WholeTextBetween",
                   "old",
                   {change(0, 0, 0, 1, "O"), ContentChange{std::nullopt, "new\r\n"},
                    change(1, 0, 1, 0, "end")},
                   "new\r\nend"},
        ChangesRow{"SurrogatePairs",
                   "\xF0\x9F\x98\x80x\n",
                   // A character inside a pair stands for the pair's start.
                   {change(0, 2, 0, 3, "y"), change(0, 1, 0, 1, "!")},
                   "!\xF0\x9F\x98\x80y\n"}),
    [](const auto& info) { return std::string(info.param.name); });

/// A text of `pieces` pieces: letters, blanks, line ends of each kind, and UTF-8 of 2 and 4 bytes.
std::string random_text(std::mt19937& random, std::size_t pieces) {
  // The last piece is a lead byte alone, so texts can be malformed UTF-8; a "\r" piece before a
  // "\n" piece also makes a CR LF.
  static const char* const parts[] = {
      "a", "b", " ", "\n", "\r", "\r\n", "\xC3\xA9", "\xF0\x9F\x98\x80", "\xC3"};
  std::string text;
  for (std::size_t i = 0; i < pieces; ++i) text += parts[random() % std::size(parts)];
  return text;
}

TEST(DocumentChanges, ManyRandomChangesGiveWhatEachAppliedInTurnGives) {
  std::mt19937 random(20270105);
  for (const PositionEncoding encoding : {PositionEncoding::utf16, PositionEncoding::utf8}) {
    for (int round = 0; round < 2'000; ++round) {
      const std::string text = random_text(random, random() % 60);
      std::vector<ContentChange> changes;
      const std::size_t count = 2 + random() % 12;
      for (std::size_t i = 0; i < count; ++i) {
        if (random() % 25 == 0) {
          changes.push_back({std::nullopt, random_text(random, random() % 10)});
          continue;
        }
        const std::size_t line = random() % 12;
        // At least a third of the ranges stay on one line, to reach the in-place path; the others
        // may span lines or run backwards, and many positions fall past the end of the text.
        const std::size_t end_line = random() % 3 == 0 ? line : random() % 12;
        changes.push_back(
            change(line, random() % 8, end_line, random() % 8, random_text(random, random() % 5)));
      }
      ASSERT_EQ(changed_text(text, changes, encoding), one_by_one(text, changes, encoding))
          << "round " << round;
    }
  }
}

TEST(DocumentChanges, ChangesAllOverALargeDocument) {
  std::string text;
  for (int line = 0; line < 40'000; ++line)
    text += "PRINT \"line " + std::to_string(line) + "\"\r\n";
  std::vector<ContentChange> changes;
  std::mt19937 random(7);
  for (int i = 0; i < 300; ++i) {
    const std::size_t line = random() % 40'000;
    // An odd change within one line is made in place, while an even one splits its line, and a
    // range over two or three lines joins them. Line numbers thus shift for the changes that
    // follow.
    changes.push_back(change(line, 2, line + random() % 3, 4, i % 2 == 0 ? "x\n" : ""));
  }
  EXPECT_EQ(changed_text(text, changes, PositionEncoding::utf16),
            one_by_one(text, changes, PositionEncoding::utf16));
}

}  // namespace
}  // namespace velt::lsp
