/*
 * Checks how settings and request options become layout choices, by comparing a line of words with
 * one word per option. Each test runs a table of cases through one function, and `summary` shows
 * an unset option as a dash, so a choice that equals the default can be told from no choice.
 */
#include "lsp/server_settings.h"

#include <gtest/gtest.h>

namespace velt::lsp {
namespace {

using Json = nlohmann::json;

/// The layout in the front ends' words, as the option table lists the options.
std::string summary(const LayoutChoices& choices) {
  const Layout layout = layout_of(choices);
  std::string text;
  for (const LayoutOptionRow& row : layout_option_rows()) {
    if (!text.empty()) text += ' ';
    // value_word alone would give the default for an unset option and hide that nothing was
    // chosen.
    text += chooses(choices, row.option) ? value_word(layout, row.option) : "-";
  }
  return text;
}

TEST(ServerSettings, TakesEachSettingByItsKeyAndIgnoresTheWrongKind) {
  struct Case {
    Json settings;
    std::string layout;  ///< indent tabs labels continuation separators flat-procedures case
                         ///< spacing strict
    std::vector<std::string> ignored;
  };
  // The last case gives each option a wrong value: 1 is no boolean for tabs and "up" is no word
  // for labels. The null for strict leaves it unset but out of the ignored keys, which come in the
  // table's order.
  const Case cases[] = {
      {Json::object(), "- - - - - - - - -", {}},
      {{{"indent", 4}}, "4 false - - - - - - -", {}},  // an indent means blanks
      {{{"indent", 4}, {"tabs", true}}, "4 true - - - - - - -", {}},
      {{{"indent", 99}}, "16 false - - - - - - -", {}},
      {{{"indent", -3}}, "0 false - - - - - - -", {}},
      {{{"tabs", false}}, "- false - - - - - - -", {}},
      {{{"veltfmt", {{"flatProcedures", true}, {"strict", true}}}}, "- - - - - true - - true", {}},
      {{{"labels", "block"}, {"continuation", "indent"}, {"separators", false}},
       "- - block indent false - - - -",
       {}},
      {{{"indent", "4"},
        {"tabs", 1},
        {"labels", "up"},
        {"continuation", true},
        {"separators", "true"},
        {"strict", nullptr}},
       "- - - - - - - - -",
       {"indent", "tabs", "labels", "continuation", "separators"}},
  };
  for (const Case& c : cases) {
    // The function only appends to the list, so each case needs a fresh one.
    std::vector<std::string> ignored;
    const std::optional<LayoutChoices> choices = user_settings_from(c.settings, ignored);
    // The optional is dereferenced next, so a missing value has to end the test here.
    ASSERT_TRUE(choices) << c.settings;
    EXPECT_EQ(summary(*choices), c.layout) << c.settings;
    EXPECT_EQ(ignored, c.ignored) << c.settings;
  }
  std::vector<std::string> ignored;
  // An array, and a section that is a number, hold no settings object. The function returns before
  // it looks at a key, so nothing is added to `ignored`.
  EXPECT_FALSE(user_settings_from(Json::array(), ignored));
  EXPECT_FALSE(user_settings_from({{"veltfmt", 3}}, ignored));
  EXPECT_TRUE(ignored.empty());
}

TEST(ServerSettings, TheRequestGivesTheTabSizeAndWhetherToInsertSpaces) {
  struct Case {
    std::optional<FormattingOptions> options;
    std::string layout;
  };
  // A size of 40 is cut to 16. Options with neither field set choose as little as no options at
  // all.
  const Case cases[] = {
      {FormattingOptions{4, true}, "4 false - - - - - - -"},
      {FormattingOptions{40, false}, "16 true - - - - - - -"},
      {FormattingOptions{std::nullopt, false}, "- true - - - - - - -"},
      {FormattingOptions{}, "- - - - - - - - -"},
      {std::nullopt, "- - - - - - - - -"},
  };
  for (const Case& c : cases) EXPECT_EQ(summary(requested_layout(c.options)), c.layout);
}

}  // namespace
}  // namespace velt::lsp
