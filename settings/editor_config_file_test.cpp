#include "settings/editor_config_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velt {
namespace {

/// A file as one line per part: "root", "[glob]@line", "name=value@line", "bad@line".
std::vector<std::string> summary(const EditorConfigFile& file) {
  std::vector<std::string> parts;
  if (file.root) parts.push_back("root");
  for (const EditorConfigSection& section : file.sections) {
    parts.push_back("[" + section.glob_text + "]@" + std::to_string(section.line));
    for (const EditorConfigProperty& property : section.properties) {
      parts.push_back(property.name + "=" + property.value + "@" + std::to_string(property.line));
    }
  }
  for (const EditorConfigBadLine& bad : file.bad_lines) {
    parts.push_back("bad@" + std::to_string(bad.line));
  }
  return parts;
}

struct ParseCase {
  const char* text;
  std::vector<std::string> parts;
};

class ParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, ReadsTheParts) {
  EXPECT_EQ(summary(parse_editor_config(GetParam().text)), GetParam().parts) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseTest,
    testing::Values(
        ParseCase{"", {}},
        ParseCase{"root = true\n[*.bas]\nindent_size = 4\n",
                  {"root", "[*.bas]@2", "indent_size=4@3"}},
        ParseCase{"ROOT = TRUE\n", {"root"}}, ParseCase{"root = false\n", {}},
        ParseCase{"[*]\nroot = true\n", {"[*]@1", "root=true@2"}},  // only before sections
        ParseCase{"unknown = 1\n[a]\n", {"[a]@2"}},
        // Names in lower case, values as written, blanks around them gone.
        ParseCase{"[a]\n  Indent_Style\t=  Tab  \n", {"[a]@1", "indent_style=Tab@2"}},
        ParseCase{"[a]\nx =\n", {"[a]@1", "x=@2"}},
        ParseCase{"[a]\nx = a=b\n", {"[a]@1", "x=a=b@2"}},
        // Comments: whole lines, and after a blank at the end of a value or a header.
        ParseCase{"# c\n; c\n  # c\n[a] # c\nx = 1 ; c\ny = 2#3\n", {"[a]@4", "x=1@5", "y=2#3@6"}},
        // Line endings: LF, CR LF, a lone CR; a byte order mark at the start.
        ParseCase{"[a]\r\nx = 1\ry = 2\n\nz = 3", {"[a]@1", "x=1@2", "y=2@3", "z=3@5"}},
        ParseCase{"\xEF\xBB\xBF[a]\nx = 1\n", {"[a]@1", "x=1@2"}},
        // Section headers, nested brackets and all.
        ParseCase{"[*.[bB][aA][sS]]\n", {"[*.[bB][aA][sS]]@1"}}, ParseCase{"[]\n", {"[]@1"}},
        // Bad lines: left out, each with its line.
        ParseCase{"[a\nword\n= 3\n[b] x\n[c]\nk = v\n",
                  {"[c]@5", "k=v@6", "bad@1", "bad@2", "bad@3", "bad@4"}}));

TEST(EditorConfigFile, ASectionWhoseBracesNestTooDeepIsABadLine) {
  std::string glob = "x";
  for (int i = 0; i <= Glob::deepest_nesting; ++i) glob = "{a," + glob + "}";
  const EditorConfigFile file = parse_editor_config("[*]\nk = v\n[" + glob + "]\nk = w\n");
  ASSERT_EQ(file.bad_lines.size(), 1u);
  EXPECT_EQ(file.bad_lines[0].line, 3u);
  EXPECT_EQ(file.bad_lines[0].message,
            "its braces nest more than 64 deep; the section matches no file");
  ASSERT_EQ(file.sections.size(), 2u);
  EXPECT_FALSE(section_matches(file.sections[1], "x"));
  EXPECT_FALSE(section_matches(file.sections[1], "a"));
}

TEST(EditorConfigSection, AnchoredWhereTheGlobHasASlash) {
  const EditorConfigFile file = parse_editor_config("[*.bas]\n[/top.bas]\n[src/*.bas]\n");
  ASSERT_EQ(file.sections.size(), 3u);
  EXPECT_TRUE(section_matches(file.sections[0], "a/b/x.bas"));
  EXPECT_TRUE(section_matches(file.sections[1], "top.bas"));
  EXPECT_FALSE(section_matches(file.sections[1], "a/top.bas"));
  EXPECT_TRUE(section_matches(file.sections[2], "src/x.bas"));
  EXPECT_FALSE(section_matches(file.sections[2], "a/src/x.bas"));
}

}  // namespace
}  // namespace velt
