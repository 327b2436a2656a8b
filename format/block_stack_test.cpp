#include "format/block_stack.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace velt {
namespace {

std::string joined(std::string_view first, std::string_view second) {
  std::string text(first);
  text += second;
  return text;
}

/// The warning of a NEXT of `next` closing the FOR of `line`, whose variable shows as `shown`.
std::string other_variable(std::string_view next, std::string_view shown, int line = 1) {
  std::string text = "NEXT ";
  text += next;
  text += " closes the FOR ";
  text += shown;
  text += " of line ";
  text += std::to_string(line);
  return text;
}

std::vector<std::string> texts_of(const std::vector<FormatWarning>& warnings) {
  std::vector<std::string> texts;
  for (const FormatWarning& warning : warnings) texts.push_back(warning.message);
  return texts;
}

/// The warning texts of a FOR of `for_variable` closed by a NEXT of `next_variable`.
std::vector<std::string> warnings_of_loop(std::string_view for_variable,
                                          std::string_view next_variable) {
  std::vector<FormatWarning> warnings;
  BlockStack blocks(false, warnings);
  blocks.open(BlockKind::for_loop, 1, for_variable);
  blocks.close_loop(0, next_variable, 2);
  return texts_of(warnings);
}

const std::string kept(BlockStack::LoopVariable::kept_bytes, 'A');

TEST(LoopVariable, LongNamesAreToldApartByTheirWholeNameAndShownByTheirFirstBytes) {
  struct Case {
    std::string for_variable, next_variable;
    std::vector<std::string> warnings;
  };
  const std::string cut = joined(kept, "...");
  const std::string shorter = kept.substr(1);
  const std::string long_name = joined(kept, "Index");
  const std::string other_start = joined("B", joined(shorter, "Index"));
  const Case cases[] = {
      // Up to the bytes kept, names are compared and shown whole.
      {kept, kept, {}},
      {joined(shorter, "%"), shorter, {}},
      {kept, joined(shorter, "B"), {other_variable(joined(shorter, "B"), kept)}},
      // Longer ones: letter case and suffixes aside, by length, hash and first bytes.
      {long_name, joined(kept, "INDEX"), {}},
      {joined(long_name, "$"), joined(kept, "index"), {}},
      {long_name, joined(kept, "Indey"), {other_variable(joined(kept, "Indey"), cut)}},
      {long_name, joined(long_name, "x"), {other_variable(joined(long_name, "x"), cut)}},
      {long_name, other_start, {other_variable(other_start, cut)}},
      {joined(kept, "I"), kept, {other_variable(kept, cut)}},
      {kept, joined(kept, "I"), {other_variable(joined(kept, "I"), kept)}},
      // A variable that is no plain name matches any.
      {long_name, "", {}},
      {"", long_name, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(warnings_of_loop(c.for_variable, c.next_variable), c.warnings)
        << c.for_variable << " / " << c.next_variable;
  }
}

TEST(BlockStack, MetacommandBranchesGiveBackTheVariablesOfTheLoopsTheyReopen) {
  std::vector<FormatWarning> warnings;
  BlockStack blocks(false, warnings);
  const std::string inner = joined(kept, "Inner");
  blocks.open(BlockKind::for_loop, 1, "Outer");
  blocks.open(BlockKind::while_loop, 2);
  blocks.open(BlockKind::for_loop, 3, inner);
  blocks.open_meta_if(4);
  blocks.close_loop(0, inner, 5);
  blocks.close(BlockKind::while_loop, "WEND", 6);
  blocks.close_loop(0, "Outer", 7);
  blocks.open(BlockKind::for_loop, 8, "Other");
  blocks.meta_branch("$ELSE", 9);
  // The branch starts from the three blocks open at the $IF, with their own variables.
  blocks.close_loop(0, joined(kept, "Outer"), 10);
  blocks.close(BlockKind::while_loop, "WEND", 11);
  blocks.close_loop(0, "Inner", 12);
  blocks.close_meta_if("$END IF", 13);
  blocks.report_unclosed();
  EXPECT_EQ(texts_of(warnings),
            (std::vector<std::string>{other_variable(joined(kept, "Outer"), joined(kept, "..."), 3),
                                      other_variable("Inner", "Outer")}));
}

}  // namespace
}  // namespace velt
