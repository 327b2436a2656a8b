#include "veltfmt/help_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "veltfmt/thread_support.h"

namespace velt {
namespace {

bool says(std::string_view words) { return veltfmt_help().find(words) != std::string::npos; }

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
  EXPECT_TRUE(says("(.editorconfig support: built in)"));  // every build reads them
  EXPECT_FALSE(says("(.editorconfig support: not built in)"));
  EXPECT_EQ(says("whatever -j says"), !VELT_HAS_THREADS);
  EXPECT_TRUE(veltfmt_help().starts_with("Usage: veltfmt [OPTION]... [PATH]...\n"));
  EXPECT_TRUE(veltfmt_help().ends_with("standard output closed or refused).\n"));
}

}  // namespace
}  // namespace velt
