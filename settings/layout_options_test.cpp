/*
 * Holds the option table and the functions around it to each other: names are unique per column,
 * written defaults equal those of a default layout, and words travel through `choose` and
 * `layout_of` to the right field and back through `value_word`. Every test builds its own choices,
 * so the tests can run in any order.
 */
#include "settings/layout_options.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace velt {
namespace {

TEST(LayoutOptions, EachOptionHasOneRowAndEachSpellingOneOption) {
  std::set<LayoutOption> options;
  // In each column, a name stands for one option.
  std::set<std::string_view> long_options, properties, server_keys, controls;
  std::set<char> letters;
  // An empty name means that the front end lacks the option, so it may repeat; for other names
  // `insert` reports false on the second sighting.
  const auto unique_or_empty = [](std::set<std::string_view>& seen, std::string_view name) {
    return name.empty() || seen.insert(name).second;
  };
  for (const LayoutOptionRow& row : layout_option_rows()) {
    EXPECT_TRUE(options.insert(row.option).second) << row.long_option;
    // Compares addresses, so a lookup that ended at another row, such as the fallback to the
    // first, fails even if the contents were alike.
    EXPECT_EQ(&row_of(row.option), &row);
    EXPECT_TRUE(long_options.insert(row.long_option).second) << row.long_option;
    EXPECT_TRUE(unique_or_empty(properties, row.editor_config_property)) << row.long_option;
    EXPECT_TRUE(unique_or_empty(server_keys, row.server_key)) << row.long_option;
    EXPECT_TRUE(unique_or_empty(controls, row.page_control)) << row.long_option;
    // Zero stands for no short option and is shared by many rows, so it is kept out of the set.
    if (row.short_option != 0) {
      EXPECT_TRUE(letters.insert(row.short_option).second);
    }
    // Holds both ways: on/off options show no value name in the help, and all other kinds must
    // have one.
    EXPECT_EQ(row.value_name.empty(), row.kind == ValueKind::on_off) << row.long_option;
  }
  EXPECT_EQ(options.size(), 9u);
  EXPECT_TRUE(row_of(LayoutOption::strict).editor_config_property.empty());
}

TEST(LayoutOptions, TheDefaultOfEachRowIsTheDefaultLayout) {
  // With nothing chosen no `apply` runs, so these values come from the initialisers of the layout
  // itself. A default changed there but not in the table, or the reverse, fails here.
  const Layout defaults = layout_of({});
  for (const LayoutOptionRow& row : layout_option_rows()) {
    EXPECT_EQ(value_word(defaults, row.option), row.default_value) << row.long_option;
    // Count rows have an empty word list, on which `front()` would be undefined.
    if (row.kind != ValueKind::count) {
      EXPECT_EQ(row.words.front(), row.default_value);
    }
  }
}

TEST(LayoutOptions, ChoosesTheValuesEachOptionTakesAndNoOther) {
  struct Case {
    LayoutOption option;
    std::string_view word;
    bool taken;
  };
  // The indent cases take both ends of the range and a step past each, then the ways a number can
  // be malformed: a plus sign, trailing text, no text, and a value too large for int.
  const Case cases[] = {
      {LayoutOption::indent, "0", true},
      {LayoutOption::indent, "16", true},
      {LayoutOption::indent, "04", true},
      {LayoutOption::indent, "17", false},
      {LayoutOption::indent, "-1", false},
      {LayoutOption::indent, "+2", false},
      {LayoutOption::indent, "2x", false},
      {LayoutOption::indent, "", false},
      {LayoutOption::indent, "99999999999999999999", false},
      {LayoutOption::tabs, "true", true},
      {LayoutOption::tabs, "false", true},
      {LayoutOption::tabs, "yes", false},
      {LayoutOption::tabs, "True", false},  // callers fold the case where their source does
      {LayoutOption::separators, "true", true},
      {LayoutOption::flat_procedures, "false", true},
      {LayoutOption::strict, "true", true},
      {LayoutOption::strict, "1", false},
      {LayoutOption::labels, "as-written", true},
      {LayoutOption::labels, "left", true},
      {LayoutOption::labels, "block", true},
      {LayoutOption::labels, "right", false},
      {LayoutOption::continuation, "keep", true},
      {LayoutOption::continuation, "indent", true},
      {LayoutOption::continuation, "true", false},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so that after a refused word the choices can be compared with empty
    // ones.
    LayoutChoices choices;
    EXPECT_EQ(choose(choices, c.option, c.word), c.taken) << c.word;
    EXPECT_EQ(chooses(choices, c.option), c.taken) << c.word;
    if (c.taken) {
      // The leading zero is lost once the word is a number, so "04" is expected back as "4"; all
      // other accepted words return unchanged.
      const std::string word = c.word == "04" ? "4" : std::string(c.word);
      EXPECT_EQ(value_word(layout_of(choices), c.option), word);
    } else {
      EXPECT_EQ(choices, LayoutChoices{}) << c.word;
    }
  }
}

TEST(LayoutOptions, EachValueReachesTheRules) {
  LayoutChoices choices;
  // Each word differs from its option's default, such as 5 against 2 for the indent, so a setter
  // that did nothing or wrote to the wrong field would show.
  for (const auto& [option, word] : std::vector<std::pair<LayoutOption, std::string_view>>{
           {LayoutOption::indent, "5"},
           {LayoutOption::tabs, "true"},
           {LayoutOption::labels, "block"},
           {LayoutOption::continuation, "indent"},
           {LayoutOption::separators, "true"},
           {LayoutOption::flat_procedures, "true"},
           {LayoutOption::strict, "true"}}) {
    ASSERT_TRUE(choose(choices, option, word));
  }
  const Layout layout = layout_of(choices);
  EXPECT_EQ(layout.format.indent, 5);
  EXPECT_TRUE(layout.format.tabs);
  EXPECT_EQ(layout.format.labels, LabelPlacement::block);
  EXPECT_EQ(layout.format.continuation, ContinuationPlacement::indent);
  EXPECT_TRUE(layout.format.separators);
  EXPECT_TRUE(layout.format.flat_procedures);
  EXPECT_TRUE(layout.strict);
}

TEST(LayoutOptions, AStrongerSourceOverridesOptionByOption) {
  // The two sources cover the four possible cases: indent is set only by the weaker, labels only
  // by the stronger, separators by both, and tabs by neither.
  LayoutChoices weaker;
  ASSERT_TRUE(choose(weaker, LayoutOption::indent, "4"));
  ASSERT_TRUE(choose(weaker, LayoutOption::separators, "true"));
  LayoutChoices stronger;
  ASSERT_TRUE(choose(stronger, LayoutOption::separators, "false"));
  ASSERT_TRUE(choose(stronger, LayoutOption::labels, "left"));
  overlay(weaker, stronger);
  const Layout layout = layout_of(weaker);
  EXPECT_EQ(layout.format.indent, 4);
  // The stronger "false" is stored as 0 and must still count as a choice, or the weaker "true"
  // would survive.
  EXPECT_FALSE(layout.format.separators);
  EXPECT_EQ(layout.format.labels, LabelPlacement::left);
  // Merging must leave an option that neither source names unset, not fill in its default, so that
  // a later source can still be told apart from silence.
  EXPECT_FALSE(chooses(weaker, LayoutOption::tabs));
}

}  // namespace
}  // namespace velt
