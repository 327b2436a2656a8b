/*
 * Checks resolve_layout and its neighbours through plain text. Helpers build the sources from
 * short word lists, and others turn the result back into one string for its layout, its problems
 * or its origins, so that a case is one row of a table. The tests then go through the order of
 * strength, the telling of bad values, whether a lookup can be spared, and the memory of problems
 * told. The strings follow the order of layout_option_rows(), so a row added or moved there
 * changes the expected texts.
 */
#include "settings/layout_resolution.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace velt {
namespace {

using Words = std::initializer_list<std::pair<LayoutOption, std::string_view>>;

LayoutChoices choices_of(Words words) {
  LayoutChoices choices;
  // A word the option does not take fails the test here and names itself, but the loop goes on; a
  // mistyped case is thus not taken for a fault of the resolution.
  for (const auto& [option, word] : words) EXPECT_TRUE(choose(choices, option, word)) << word;
  return choices;
}

/// Properties as one .editorconfig file sets them, one a line from line 1.
EditorConfigProperties properties_of(
    std::initializer_list<std::pair<std::string, std::string>> set) {
  EditorConfigProperties properties;
  std::size_t line = 0;
  for (const auto& [name, value] : set)
    properties.values[name] = {value, "p/.editorconfig", ++line};
  return properties;
}

/// The layout in the front ends' words: "indent tabs labels continuation separators
/// flat-procedures case spacing strict".
std::string summary(const Layout& layout) {
  std::string text;
  // Every row gives a word, also an option that no source sets, so a case also shows that the
  // options it does not name stay as they were.
  for (const LayoutOptionRow& row : layout_option_rows()) {
    if (!text.empty()) text += ' ';
    text += value_word(layout, row.option);
  }
  return text;
}

std::string problems_of(const ResolvedLayout& resolved) {
  std::string text;
  // Problems of whole files come first, then bad values in the order they were read: indentation,
  // then the other options by row, whatever their lines. The newline after each makes an empty
  // string mean that nothing was told.
  for (const EditorConfigProblem& problem : resolved.problems) {
    text += problem_text(problem, problem.file) + "\n";
  }
  return text;
}

// The first two words are the step, 2 blanks and no tabs; a case that expects this string says
// that its sources changed nothing.
constexpr std::string_view defaults = "2 false as-written keep false false keep keep false";

TEST(LayoutResolution, WithNothingGivenTheDefaults) {
  // Without properties resolve_layout returns before it looks at origins or problems; the call
  // below passes an empty set instead, to go through that part too.
  EXPECT_EQ(summary(resolve_layout({}).layout), defaults);
  const EditorConfigProperties none;
  const ResolvedLayout resolved = resolve_layout({{}, "PRINT\n", &none, {}});
  EXPECT_EQ(summary(resolved.layout), defaults);
  EXPECT_TRUE(resolved.problems.empty());
}

TEST(LayoutResolution, WeakestFirstEachOptionFromTheStrongestSourceThatSetsIt) {
  struct Case {
    LayoutChoices request;
    std::initializer_list<std::pair<std::string, std::string>> editor_config;
    LayoutChoices given;
    std::string_view layout;
  };
  // Size and tabs are overlaid apart: with 8 and tabs requested, "indent_style = space" turns only
  // the tabs off and leaves "8 false". A size of "tab" does not turn tabs on either: it sends the
  // reading to tab_width, so 6 there gives "6 false", and with no tab_width it sets nothing.
  const Case cases[] = {
      {choices_of({{LayoutOption::indent, "8"}, {LayoutOption::tabs, "true"}}),
       {},
       {},
       "8 true as-written keep false false keep keep false"},
      {choices_of({{LayoutOption::indent, "8"}, {LayoutOption::tabs, "true"}}),
       {{"indent_style", "space"}},
       {},
       "8 false as-written keep false false keep keep false"},
      {choices_of({{LayoutOption::indent, "8"}}),
       {{"indent_size", "3"}},
       {},
       "3 false as-written keep false false keep keep false"},
      {{},
       {{"indent_size", "3"}},
       choices_of({{LayoutOption::indent, "5"}}),
       "5 false as-written keep false false keep keep false"},
      {{},
       {{"indent_style", "Tab"}, {"indent_size", "4"}},
       {},
       "4 true as-written keep false false keep keep false"},
      {{},
       {{"indent_style", "tab"}, {"indent_size", "4"}},
       choices_of({{LayoutOption::tabs, "false"}}),
       "4 false as-written keep false false keep keep false"},
      {{},
       {{"indent_size", "tab"}, {"tab_width", "6"}},
       {},
       "6 false as-written keep false false keep keep false"},
      {{}, {{"indent_size", "tab"}}, {}, defaults},
      {{},
       {{"veltfmt_labels", "BLOCK"},
        {"veltfmt_continuation", "indent"},
        {"veltfmt_separators", "true"},
        {"veltfmt_flat_procedures", "True"}},
       {},
       "2 false block indent true true keep keep false"},
      {{},
       {{"veltfmt_separators", "true"}, {"veltfmt_flat_procedures", "true"}},
       choices_of({{LayoutOption::separators, "false"}, {LayoutOption::strict, "true"}}),
       "2 false as-written keep false true keep keep true"},
      {{}, {{"veltfmt_strict", "true"}}, {}, defaults},  // strict is the user's alone
  };
  for (const Case& c : cases) {
    const EditorConfigProperties properties = properties_of(c.editor_config);
    // The result points into `properties`, which therefore has to live as long as it does. With
    // the empty text no step of the file's own comes in, or it would override the request's 8 and
    // tabs in the first case.
    const ResolvedLayout resolved = resolve_layout({c.request, "", &properties, c.given});
    EXPECT_EQ(summary(resolved.layout), c.layout);
    EXPECT_EQ(problems_of(resolved), "") << c.layout;
  }
}

TEST(LayoutResolution, ABadValueIsToldWithItsFileAndLineWhereItWouldCountAndNotUsed) {
  struct Case {
    LayoutChoices request;
    std::initializer_list<std::pair<std::string, std::string>> editor_config;
    LayoutChoices given;
    std::string_view layout;
    std::string_view problems;
  };
  // A bad value leaves the option to weaker sources, and the message names what came of that: 17
  // is above 16, so the requested 4 stays and the text ends in "4 used". For indent_style the word
  // is "tab" or "space", not the "true" or "false" of the layout. The value is told as written,
  // "Sideways", though it is compared in lower case.
  const Case cases[] = {
      {{},
       {{"veltfmt_labels", "Sideways"}, {"veltfmt_separators", "yes"}},
       {},
       defaults,
       "p/.editorconfig:1: veltfmt_labels = Sideways is not as-written, left or block; "
       "as-written used\n"
       "p/.editorconfig:2: veltfmt_separators = yes is not true or false; false used\n"},
      // What the user gives is not looked for in .editorconfig: its value there is not told.
      {{},
       {{"veltfmt_labels", "Sideways"}, {"veltfmt_separators", "yes"}},
       choices_of({{LayoutOption::labels, "left"}}),
       "2 false left keep false false keep keep false",
       "p/.editorconfig:2: veltfmt_separators = yes is not true or false; false used\n"},
      {{},
       {{"veltfmt_continuation", "deeper"}, {"veltfmt_flat_procedures", "1"}},
       {},
       defaults,
       "p/.editorconfig:1: veltfmt_continuation = deeper is not keep or indent; keep used\n"
       "p/.editorconfig:2: veltfmt_flat_procedures = 1 is not true or false; false used\n"},
      // The weaker sources give what is used instead.
      {choices_of({{LayoutOption::indent, "4"}, {LayoutOption::tabs, "true"}}),
       {{"indent_style", "tabs"}},
       {},
       "4 true as-written keep false false keep keep false",
       "p/.editorconfig:1: indent_style = tabs is not tab or space; tab used\n"},
      {choices_of({{LayoutOption::indent, "4"}}),
       {{"indent_size", "17"}},
       {},
       "4 false as-written keep false false keep keep false",
       "p/.editorconfig:1: indent_size = 17 is not a number from 0 to 16, or tab; 4 used\n"},
      {{},
       {{"indent_size", "tab"}, {"tab_width", "eight"}},
       {},
       defaults,
       "p/.editorconfig:2: tab_width = eight is not a number from 0 to 16; 2 used\n"},
      // A size is not told where tabs are used, nor where the user gives one.
      {{},
       {{"indent_style", "tab"}, {"indent_size", "x"}},
       {},
       "2 true as-written keep false false keep keep false",
       ""},
      {{},
       {{"indent_size", "x"}},
       choices_of({{LayoutOption::tabs, "true"}}),
       "2 true as-written keep false false keep keep false",
       ""},
      {{},
       {{"indent_size", "x"}},
       choices_of({{LayoutOption::indent, "3"}}),
       "3 false as-written keep false false keep keep false",
       ""},
      {{}, {{"indent_style", "x"}}, choices_of({{LayoutOption::tabs, "false"}}), defaults, ""},
  };
  for (const Case& c : cases) {
    const EditorConfigProperties properties = properties_of(c.editor_config);
    const ResolvedLayout resolved = resolve_layout({c.request, "", &properties, c.given});
    // The problems are streamed to tell which case failed; where they are empty, the layout has to
    // do.
    EXPECT_EQ(summary(resolved.layout), c.layout) << c.problems;
    EXPECT_EQ(problems_of(resolved), c.problems);
  }
}

TEST(LayoutResolution, AFileThatCannotBeReadIsToldAndTheOthersUsed) {
  // The user's 1 overrides this good 4, yet the problem added below is still told: problems of
  // files are copied whole, without the test for whether they would count that bad values go
  // through.
  EditorConfigProperties properties = properties_of({{"indent_size", "4"}});
  properties.problems.push_back({"big/.editorconfig", 0, "larger than 1 MB; not used"});
  const ResolvedLayout resolved =
      resolve_layout({{},
                      "",
                      &properties,
                      choices_of({{LayoutOption::indent, "1"}, {LayoutOption::tabs, "false"}})});
  EXPECT_EQ(summary(resolved.layout), "1 false as-written keep false false keep keep false");
  EXPECT_EQ(problems_of(resolved), "big/.editorconfig: larger than 1 MB; not used\n");
}

TEST(LayoutResolution, NoLookupIsNeededWhereTheUserSettlesEveryProperty) {
  struct Case {
    LayoutChoices given;
    bool settled;
  };
  // strict is left out on purpose: no .editorconfig property sets it, so it cannot keep the
  // options from being settled.
  const LayoutChoices all_but_indentation = choices_of({{LayoutOption::labels, "left"},
                                                        {LayoutOption::continuation, "keep"},
                                                        {LayoutOption::separators, "false"},
                                                        {LayoutOption::flat_procedures, "true"},
                                                        {LayoutOption::keyword_case, "upper"},
                                                        {LayoutOption::spacing, "normal"}});
  // Each call copies the common choices before it lays its words over them, so no case sees the
  // words of another.
  const auto with = [&](Words words) {
    LayoutChoices choices = all_but_indentation;
    overlay(choices, choices_of(words));
    return choices;
  };
  // Tabs alone settle the step, but "false" leaves the size open and a size alone leaves
  // indent_style open, so blanks need both. The last case has both and still needs the lookup, for
  // labels and the rest.
  const Case cases[] = {
      {{}, false},
      {all_but_indentation, false},
      {with({{LayoutOption::tabs, "true"}}), true},  // tabs need no size
      {with({{LayoutOption::tabs, "false"}}), false},
      {with({{LayoutOption::indent, "4"}}), false},
      {with({{LayoutOption::indent, "4"}, {LayoutOption::tabs, "false"}}), true},
      {choices_of({{LayoutOption::indent, "4"}, {LayoutOption::tabs, "false"}}), false},
  };
  for (const Case& c : cases) EXPECT_EQ(settles_editor_config(c.given), c.settled);
}

/// Which option each .editorconfig line set, where it counts: "indent:3 tabs:1".
std::string origins_of(const ResolvedLayout& resolved) {
  std::string text;
  for (const LayoutOptionRow& row : layout_option_rows()) {
    // Origins are indexed by the option's own value, not by the place of its row.
    const EditorConfigValue* from = resolved.origins[static_cast<std::size_t>(row.option)];
    if (from == nullptr) continue;
    if (!text.empty()) text += ' ';
    text += std::string(row.long_option) + ":" + std::to_string(from->line);
  }
  return text;
}

TEST(LayoutResolution, TellsWhichLineEachOptionCameFrom) {
  struct Case {
    std::initializer_list<std::pair<std::string, std::string>> editor_config;
    LayoutChoices given;
    std::string_view origins;
  };
  const Case cases[] = {
      {{}, {}, ""},
      {{{"indent_style", "tab"}, {"indent_size", "3"}}, {}, "indent:2 tabs:1"},
      {{{"indent_size", "tab"}, {"tab_width", "5"}}, {}, "indent:2"},
      {{{"indent_size", "x"}, {"indent_style", "neither"}}, {}, ""},
      {{{"indent_size", "4"}, {"veltfmt_labels", "left"}},
       choices_of({{LayoutOption::indent, "2"}}),
       "labels:2"},
      {{{"veltfmt_separators", "TRUE"}, {"veltfmt_continuation", "sideways"}}, {}, "separators:1"},
  };
  for (const Case& c : cases) {
    const EditorConfigProperties properties = properties_of(c.editor_config);
    EXPECT_EQ(origins_of(resolve_layout({{}, "", &properties, c.given})), c.origins);
  }
  // Where no properties are passed, every origin stays null.
  EXPECT_EQ(origins_of(resolve_layout({})), "");
}

TEST(LayoutResolution, EachProblemIsToldOnce) {
  ProblemsTold told;
  // File, line and message together identify a problem; below, each is changed in turn and the
  // result counts as new.
  const EditorConfigProblem problem{"p/.editorconfig", 3, "indent_size = x is not ..."};
  EXPECT_TRUE(told.first_time(problem));
  EXPECT_FALSE(told.first_time(problem));
  EXPECT_TRUE(told.first_time({"q/.editorconfig", 3, problem.message}));
  EXPECT_TRUE(told.first_time({"p/.editorconfig", 4, problem.message}));
  EXPECT_TRUE(told.first_time({"p/.editorconfig", 3, "another"}));
  // The calls share one memory, so their order matters: this problem was told for the first time
  // three calls earlier.
  EXPECT_FALSE(told.first_time({"q/.editorconfig", 3, problem.message}));
}

}  // namespace
}  // namespace velt
