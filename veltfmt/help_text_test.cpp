#include "veltfmt/help_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "settings/layout_options.h"
#include "veltfmt/thread_support.h"

namespace velt {
namespace {

bool says(std::string_view words) { return veltfmt_help().find(words) != std::string::npos; }

/// Whether the help holds `name` as a word of its own, not as the start of a longer name.
bool names(std::string_view name) {
  const std::string help = veltfmt_help();
  for (std::size_t at = help.find(name); at != std::string::npos; at = help.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    if (at > 0 && (help[at - 1] == ' ' || help[at - 1] == '\n') && end < help.size() &&
        std::string_view(" ,\n").find(help[end]) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

TEST(HelpText, OptionsAndTheirWordsStandInTwoAlignedColumns) {
  std::istringstream help(veltfmt_help());
  std::string line;
  int options = 0;
  while (std::getline(help, line)) {
    EXPECT_FALSE(line.ends_with(' ')) << line;
    EXPECT_EQ(line.find('\t'), std::string::npos) << line;
    if (!line.starts_with("  ")) continue;
    ++options;
    // An option's words begin in column 28, after the option or on the lines below it; only
    // a name too long for the first column pushes them on.
    const std::size_t option_end = line.find("  ", line.find_first_not_of(' '));
    const std::size_t words = line.find_first_not_of(' ', option_end);
    if (line.starts_with("                           ")) {
      EXPECT_EQ(line.find_first_not_of(' '), 27u) << line;
    } else if (option_end < 27) {
      EXPECT_EQ(words, 27u) << line;
    }
  }
  EXPECT_GT(options, 20);
}

TEST(HelpText, SaysWhatThisBuildDoes) {
  EXPECT_FALSE(says("support: built in"));  // every build reads .editorconfig files
  EXPECT_EQ(says("whatever -j says"), !VELT_HAS_THREADS);
  EXPECT_TRUE(veltfmt_help().starts_with("Usage: veltfmt [OPTION]... [PATH]...\n"));
  EXPECT_TRUE(veltfmt_help().ends_with("standard output closed or refused).\n"));
}

TEST(HelpText, NamesEveryEditorConfigPropertyOfTheOptionTable) {
  EXPECT_TRUE(says("comes from .editorconfig files:"));
  int properties = 0;
  for (const LayoutOptionRow& row : layout_option_rows()) {
    if (row.editor_config_property.empty()) continue;
    ++properties;
    EXPECT_TRUE(names(row.editor_config_property)) << row.long_option;
  }
  EXPECT_GE(properties, 6);
}

TEST(HelpText, GivesTheIndentsRangeAndDefaultFromTheOptionTable) {
  EXPECT_TRUE(says("N blanks per level, 0 to " + std::to_string(largest_indent) + " (default " +
                   std::string(row_of(LayoutOption::indent).default_value) + ")\n"));
}

}  // namespace
}  // namespace velt
