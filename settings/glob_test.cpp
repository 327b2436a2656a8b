#include "settings/glob.h"

#include <gtest/gtest.h>

#include <string>

namespace velt {
namespace {

struct GlobCase {
  const char* pattern;
  bool any_folder;
  const char* path;
  bool matches;
};

class GlobTest : public testing::TestWithParam<GlobCase> {};

TEST_P(GlobTest, MatchesAsTheGlobSays) {
  const GlobCase& c = GetParam();
  const std::optional<Glob> glob = Glob::compile(c.pattern, c.any_folder);
  ASSERT_TRUE(glob.has_value()) << c.pattern;
  EXPECT_EQ(glob->matches(c.path), c.matches) << c.pattern << " against " << c.path;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, GlobTest,
    testing::Values(
        // Plain characters, and the name in any folder.
        GlobCase{"a.bas", false, "a.bas", true}, GlobCase{"a.bas", false, "b/a.bas", false},
        GlobCase{"a.bas", true, "b/c/a.bas", true}, GlobCase{"a.bas", true, "ba.bas", false},
        GlobCase{"A.BAS", true, "a.bas", false},  // letter case told apart
        // * stops at a folder; ** does not.
        GlobCase{"*.bas", true, "x/prog.bas", true}, GlobCase{"*.bas", false, "x/prog.bas", false},
        GlobCase{"*", false, "", true}, GlobCase{"src/*.bas", false, "src/a/b.bas", false},
        GlobCase{"src/**.bas", false, "src/a/b.bas", true}, GlobCase{"**", false, "a/b/c", true},
        // "/**/" matches one "/" too.
        GlobCase{"a/**/b", false, "a/b", true}, GlobCase{"a/**/b", false, "a/x/y/b", true},
        GlobCase{"a/**/b", false, "ab", false},
        // ? is one character but "/".
        GlobCase{"a?c", false, "abc", true}, GlobCase{"a?c", false, "ac", false},
        GlobCase{"a?c", false, "a/c", false},
        // [...]: members, ranges, negation, "]" first, and never "/".
        GlobCase{"[abc].bas", false, "b.bas", true}, GlobCase{"[abc].bas", false, "d.bas", false},
        GlobCase{"[a-c]x", false, "bx", true}, GlobCase{"[a-c]x", false, "dx", false},
        GlobCase{"[!a-c]x", false, "dx", true}, GlobCase{"[!a-c]x", false, "bx", false},
        GlobCase{"[]a]", false, "]", true}, GlobCase{"[!]]", false, "a", true},
        GlobCase{"a[!x]b", false, "a/b", false}, GlobCase{"[ab", false, "[ab", true},
        GlobCase{"[a\\]]", false, "]", true},
        // {a,b}: branches, nested, empty, and braces without a comma standing for themselves.
        GlobCase{"*.{bas,bi}", true, "x.bi", true}, GlobCase{"*.{bas,bi}", true, "x.b", false},
        GlobCase{"{a,{b,c}d}", false, "cd", true}, GlobCase{"{a,{b,c}d}", false, "c", false},
        GlobCase{"x{,y}", false, "x", true}, GlobCase{"x{,y}", false, "xy", true},
        GlobCase{"{single}", false, "{single}", true}, GlobCase{"{a,b", false, "{a,b", true},
        GlobCase{"{}", false, "{}", true}, GlobCase{"{a,b}/c", false, "b/c", true},
        // {n..m}: integers within the bounds, signs and leading zeros, negative bounds.
        GlobCase{"f{1..9}", false, "f5", true}, GlobCase{"f{1..9}", false, "f10", false},
        GlobCase{"f{1..12}", false, "f12", true}, GlobCase{"f{1..12}", false, "f007", true},
        GlobCase{"f{1..12}", false, "f0", false}, GlobCase{"f{1..12}", false, "fx", false},
        GlobCase{"f{-3..3}", false, "f-2", true}, GlobCase{"f{-3..3}", false, "f-4", false},
        GlobCase{"f{-3..3}", false, "f+3", true}, GlobCase{"f{9..1}", false, "f4", true},
        GlobCase{"f{-9..-5}", false, "f-7", true}, GlobCase{"f{-9..-5}", false, "f7", false},
        GlobCase{"f{1..3}.bas", false, "f2.bas", true},
        GlobCase{"*{10..20}", false, "ab15", true},  // "ab1" + "5" is no way in, "ab" + "15" is
        GlobCase{"f{1..x}", false, "f{1..x}", true},
        // Backslash escapes.
        GlobCase{"\\*.bas", false, "*.bas", true}, GlobCase{"\\*.bas", false, "a.bas", false},
        GlobCase{"a\\{b,c}", false, "a{b,c}", true}, GlobCase{"a\\?", false, "a?", true},
        GlobCase{"a\\", false, "a\\", true}));

TEST(Glob, BracesNestedTooDeepMatchNothing) {
  std::string pattern;
  for (int i = 0; i <= Glob::deepest_nesting; ++i) pattern += "{a,";
  pattern += "b";
  for (int i = 0; i <= Glob::deepest_nesting; ++i) pattern += "}";
  EXPECT_FALSE(Glob::compile(pattern).has_value());
  pattern = pattern.substr(3, pattern.size() - 4);  // one level less: as deep as it may be
  const std::optional<Glob> glob = Glob::compile(pattern);
  ASSERT_TRUE(glob.has_value());
  EXPECT_TRUE(glob->matches("b"));
}

TEST(Glob, StatesGrowWithThePatternNotWithItsExpansion) {
  // Twenty choices of two would expand to a million globs; as states they are a few each.
  std::string pattern;
  for (int i = 0; i < 20; ++i) pattern += "{a,b}";
  const std::optional<Glob> glob = Glob::compile(pattern);
  ASSERT_TRUE(glob.has_value());
  EXPECT_LT(glob->state_count(), 20u * 4 + 2);
  EXPECT_TRUE(glob->matches(std::string(10, 'a') + std::string(10, 'b')));
  EXPECT_FALSE(glob->matches(std::string(19, 'a')));
}

}  // namespace
}  // namespace velt
