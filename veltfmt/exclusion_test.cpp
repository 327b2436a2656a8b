#include "veltfmt/exclusion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velt {
namespace {

TEST(Exclusion, GlobsMatchWithinAComponentOrAcrossThem) {
  const struct {
    const char* pattern;
    const char* text;
    bool matches;
  } cases[] = {
      {"vendor", "vendor", true},
      {"vendor", "vendors", false},
      {"*.bi", "x.bi", true},
      {"*.bi", ".bi", true},
      {"*.bi", "a/x.bi", false},  // `*` stops at `/`
      {"?.bas", "a.bas", true},
      {"?.bas", "ab.bas", false},
      {"a?b", "a/b", false},
      {"a/*", "a/b", true},
      {"a/*", "a/b/c", false},
      {"a/**", "a/b/c", true},
      {"a/**", "a", false},
      {"**/x.bas", "x.bas", true},
      {"**/x.bas", "p/q/x.bas", true},
      {"a/**/b", "a/b", true},
      {"a/**/b", "a/x/y/b", true},
      {"a/**/b", "a/xb", false},
      {"**", "any/thing", true},
      {"", "", true},
      {"", "a", false},
      {"*", "", true},
      {"lib*/*.bm", "lib2/z.bm", true},
      {"lib*/*.bm", "lib2/q/z.bm", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(glob_matches(c.pattern, c.text), c.matches) << c.pattern << " " << c.text;
  }
}

TEST(Exclusion, PatternsExcludePathsAsAGitignoreDoes) {
  const struct {
    const char* pattern;
    const char* path;
    bool directory;
    bool excluded;
  } cases[] = {
      // No `/`: any component's name, directory or file.
      {"vendor", "vendor", true, true},
      {"vendor", "src/vendor", true, true},
      {"vendor", "src/vendor/lib/a.bas", false, true},
      {"vendor", "src/vendored/a.bas", false, false},
      {"*.bi", "src/types.bi", false, true},
      {"*.bi", "src/types.bas", false, false},
      {"old*", "src/oldlib/a.bas", false, true},
      // A `/`: anchored at the start.
      {"src/vendor", "src/vendor", true, true},
      {"src/vendor", "src/vendor/a.bas", false, true},
      {"src/vendor", "lib/src/vendor/a.bas", false, false},
      {"/vendor", "vendor/a.bas", false, true},
      {"/vendor", "src/vendor/a.bas", false, false},
      {"src/*.bas", "src/a.bas", false, true},
      {"src/*.bas", "src/deep/a.bas", false, false},
      {"src/**/*.bas", "src/deep/er/a.bas", false, true},
      {"**/gen/*.bi", "a/b/gen/t.bi", false, true},
      // A trailing `/`: directories only.
      {"vendor/", "vendor", true, true},
      {"vendor/", "vendor", false, false},
      {"vendor/", "x/vendor/a.bas", false, true},
      {"src/gen/", "src/gen/a.bas", false, true},
      // Leading `./` does not count; an empty pattern excludes nothing.
      {"vendor/a.bas", "./vendor/a.bas", false, true},
      {"a.bas", "./a.bas", false, true},
      // As -l prints the paths under `.`: from the start of the path.
      {"./tests", "tests", true, true},
      {"./tests", "tests/a.bas", false, true},
      {"./tests", "./tests/a.bas", false, true},
      {"./tests", "src/tests/a.bas", false, false},
      {"./tests/", "tests", false, false},
      {"././src/*.bi", "src/t.bi", false, true},
      {"./", "a.bas", false, false},
      {".", "a.bas", false, false},
      {"", "a.bas", false, false},
      {"/", "a.bas", false, false},
      {"a.bas", "", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(excluded_by(c.pattern, c.path, c.directory), c.excluded)
        << c.pattern << " " << c.path << (c.directory ? "/" : "");
  }
}

TEST(Exclusion, APatternNamesAPathUnlessItIsOnlySlashesAndDots) {
  for (const char* pattern : {"a", "./a", "/a", "a/", ".git", "./.x", "..", "*"}) {
    EXPECT_TRUE(names_a_path(pattern)) << pattern;
  }
  for (const char* pattern : {"", "/", "//", ".", "./", "././", "/./", "./."}) {
    EXPECT_FALSE(names_a_path(pattern)) << pattern;
  }
}

TEST(Exclusion, AnyOfThePatternsExcludes) {
  const std::vector<std::string> patterns = {"vendor", "*.bi"};
  EXPECT_TRUE(excluded_by_any(patterns, "a/vendor", true));
  EXPECT_TRUE(excluded_by_any(patterns, "a/t.bi", false));
  EXPECT_FALSE(excluded_by_any(patterns, "a/t.bas", false));
  EXPECT_FALSE(excluded_by_any({}, "vendor", true));
}

}  // namespace
}  // namespace velt
