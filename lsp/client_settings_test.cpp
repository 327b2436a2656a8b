/*
 * Checks both readers of client JSON by comparing their choices, written out by `summary` as one
 * line of words, with an expected line. Options nobody chose show as "-", so a test can tell an
 * unset option from one set to its default. The first test also compares the names reported as
 * ignored, and the second covers requests that are missing or null.
 */
#include "lsp/client_settings.h"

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
    text += chooses(choices, row.option) ? value_word(layout, row.option) : "-";
  }
  return text;
}

TEST(ClientSettings, TakesEachSettingByItsKeyAndIgnoresTheWrongKind) {
  struct Case {
    Json settings;
    std::string layout;  ///< indent tabs labels continuation separators flat-procedures strict
    std::vector<std::string> ignored;
  };
  // In the last case "up" is of the right kind, a string, but no word that `labels` takes, so it
  // is ignored like the wrong kinds; the null `strict` is not listed. Ignored names are compared
  // in order, which is that of the table's rows.
  const Case cases[] = {
      {Json::object(), "- - - - - - -", {}},
      {{{"indent", 4}}, "4 false - - - - -", {}},  // an indent means blanks
      {{{"indent", 4}, {"tabs", true}}, "4 true - - - - -", {}},
      {{{"indent", 99}}, "16 false - - - - -", {}},
      {{{"indent", -3}}, "0 false - - - - -", {}},
      {{{"tabs", false}}, "- false - - - - -", {}},
      {{{"veltfmt", {{"flatProcedures", true}, {"strict", true}}}}, "- - - - - true true", {}},
      {{{"labels", "block"}, {"continuation", "indent"}, {"separators", false}},
       "- - block indent false - -",
       {}},
      {{{"indent", "4"},
        {"tabs", 1},
        {"labels", "up"},
        {"continuation", true},
        {"separators", "true"},
        {"strict", nullptr}},
       "- - - - - - -",
       {"indent", "tabs", "labels", "continuation", "separators"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> ignored;
    const std::optional<LayoutChoices> choices = choices_of_settings(c.settings, ignored);
    // Stops the test here on failure, since the next line dereferences the result.
    ASSERT_TRUE(choices) << c.settings;
    EXPECT_EQ(summary(*choices), c.layout) << c.settings;
    EXPECT_EQ(ignored, c.ignored) << c.settings;
  }
  std::vector<std::string> ignored;
  EXPECT_FALSE(choices_of_settings(Json::array(), ignored));
  // A section "veltfmt" that is no object gives none; the reader does not fall back to the outer
  // object.
  EXPECT_FALSE(choices_of_settings({{"veltfmt", 3}}, ignored));
  EXPECT_TRUE(ignored.empty());
}

TEST(ClientSettings, TheRequestGivesTheTabSizeAndWhetherToInsertSpaces) {
  // Parsed from text because the parser stores 4 as an unsigned number, which `tabSize` must be; a
  // `Json` built from the int 4 would be signed and passed over. The -1 is parsed as signed, so it
  // leaves the indent unset instead of becoming 0.
  const Json options[] = {
      Json::parse(R"({"tabSize": 4, "insertSpaces": true})"),
      Json::parse(R"({"tabSize": 40, "insertSpaces": false})"),
      Json::parse(R"({"tabSize": -1, "insertSpaces": "yes"})"),
      Json::parse(R"({"insertSpaces": false})"),
  };
  const std::string layouts[] = {
      "4 false - - - - -",
      "16 true - - - - -",
      "- - - - - - -",
      "- true - - - - -",
  };
  // `options` and `layouts` are matched by index, so a new entry needs its partner at the same
  // place.
  for (std::size_t i = 0; i < std::size(options); ++i) {
    EXPECT_EQ(summary(choices_of_request(&options[i])), layouts[i]) << options[i];
  }
  EXPECT_EQ(summary(choices_of_request(nullptr)), "- - - - - - -");
  const Json null;
  EXPECT_EQ(summary(choices_of_request(&null)), "- - - - - - -");
}

}  // namespace
}  // namespace velt::lsp
