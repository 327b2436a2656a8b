/*
 * Checks glob matching and path exclusion in two ways: against tables of worked cases, and against
 * a plain definition over all short strings of a small alphabet. `strings_of` builds the patterns
 * and texts for the exhaustive tests, and `testing::defined_match` gives the expected answer
 * there. The tests share no state, so they can run in any order. The exhaustive ones stop at the
 * first mismatch, while the tables run through and report each row that fails.
 */
#include "veltfmt/exclusion.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "testing/exclusion_definition.h"

namespace velt {
namespace {

/// Every string of up to `longest` bytes from `alphabet`, the empty one first.
std::vector<std::string> strings_of(std::string_view alphabet, std::size_t longest) {
  // The list is also the work queue: each round extends the strings of the round before by one
  // byte. For "ab" and 2 it becomes "", a, b, aa, ab, ba, bb. With `longest` 0 only the empty
  // string remains.
  std::vector<std::string> strings = {""};
  for (std::size_t begin = 0, size = 1; size <= longest; ++size) {
    // Fixed before the round appends anything; with a live size the loop would go on to extend its
    // own new strings and not end.
    const std::size_t end = strings.size();
    for (std::size_t i = begin; i < end; ++i) {
      for (const char byte : alphabet) strings.push_back(strings[i] + byte);
    }
    begin = end;
  }
  return strings;
}

TEST(Exclusion, GlobsMatchAsTheirDefinitionSays) {
  // 1,093 texts (3^0 to 3^6) meet 1,365 patterns (4^0 to 4^5), about 1.5 million pairs, so a
  // longer limit here multiplies the running time.
  const std::vector<std::string> texts = strings_of("ab/", 6);
  for (const std::string& pattern : strings_of("a*?/", 5)) {
    for (const std::string& text : texts) {
      ASSERT_EQ(glob_matches(pattern, text), testing::defined_match(pattern, text))
          << pattern << " " << text;
    }
  }
}

TEST(Exclusion, LongPatternsOfStarsMatchLongNames) {
  const std::string name = std::string(250, 'a') + ".bas";
  EXPECT_FALSE(glob_matches("*a*a*a*a*a*b", name));
  EXPECT_TRUE(glob_matches("*a*a*a*a*a*.bas", name));
  std::string deep;
  for (int depth = 0; depth < 40; ++depth) deep += "d/";
  std::string directories;
  for (int i = 0; i < 40'000; ++i) directories += "**/";
  EXPECT_FALSE(excluded_by(directories + "x.bas", deep + "y.bas", false));
  EXPECT_TRUE(excluded_by(directories + "y.bas", deep + "y.bas", false));
}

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

// Only whole `./` components are dropped, so `..` and `.git` stay names, while `/./` shrinks to
// nothing and `./.` to the top itself.
TEST(Exclusion, APatternNamesAPathUnlessItIsOnlySlashesAndDots) {
  for (const char* pattern : {"a", "./a", "/a", "a/", ".git", "./.x", "..", "*"}) {
    EXPECT_TRUE(names_a_path(pattern)) << pattern;
  }
  for (const char* pattern : {"", "/", "//", ".", "./", "././", "/./", "./."}) {
    EXPECT_FALSE(names_a_path(pattern)) << pattern;
  }
}

TEST(Exclusion, PatternsExcludeAsEachDirectoryTriedInTurnWould) {
  const std::vector<std::string> paths = strings_of("a/", 5);
  for (const std::string& pattern : strings_of("a*/.", 5)) {
    for (const std::string& path : paths) {
      for (const bool directory : {false, true}) {
        // The definition: the path and each directory it lies in, shortest first.
        std::string_view trimmed = pattern;
        // Read before the trimming below, which removes the slash that tells it.
        const bool directories_only = trimmed.ends_with('/');
        while (trimmed.ends_with('/')) trimmed.remove_suffix(1);
        // Looked for between the two trimmings: `/a` still has its slash here and is anchored,
        // `a/` has lost its own and is matched by name.
        const bool anchored = trimmed.find('/') != std::string_view::npos;
        if (trimmed.starts_with('/')) trimmed.remove_prefix(1);
        while (trimmed.starts_with("./")) {
          trimmed.remove_prefix(2);
          while (trimmed.starts_with('/')) trimmed.remove_prefix(1);
        }
        std::string_view rest = path;
        while (rest.starts_with("./")) {
          rest.remove_prefix(2);
          while (rest.starts_with('/')) rest.remove_prefix(1);
        }
        bool expected = false;
        // Starts at 1 so that an empty prefix is never tried; a pattern trimmed to nothing skips
        // the loop and excludes nothing.
        for (std::size_t end = 1; !trimmed.empty() && end <= rest.size(); ++end) {
          // Only ends of components count: for `a/aa` the prefixes tried are `a` and `a/aa`, not
          // `a/` or `a/a`.
          if (end < rest.size() && rest[end] != '/') continue;
          const std::string_view prefix = rest.substr(0, end);
          // A prefix that stops short of the path's end has something below it, so it is a
          // directory whatever `directory` says of the path itself.
          const bool names_directory = end < rest.size() || directory;
          const std::size_t slash = prefix.rfind('/');
          const std::string_view name =
              slash == std::string_view::npos ? prefix : prefix.substr(slash + 1);
          if ((names_directory || !directories_only) &&
              testing::defined_match(trimmed, anchored ? prefix : name)) {
            expected = true;
            break;
          }
        }
        ASSERT_EQ(excluded_by(pattern, path, directory), expected)
            << pattern << " " << path << (directory ? " (directory)" : "");
      }
    }
  }
}

TEST(Exclusion, AnyOfThePatternsExcludes) {
  const std::vector<std::string> patterns = {"vendor", "*.bi"};
  EXPECT_TRUE(excluded_by_any(patterns, "a/vendor", true));
  EXPECT_TRUE(excluded_by_any(patterns, "a/t.bi", false));
  EXPECT_FALSE(excluded_by_any(patterns, "a/t.bas", false));
  // With no patterns nothing is excluded, not even a name the list above would catch.
  EXPECT_FALSE(excluded_by_any({}, "vendor", true));
}

}  // namespace
}  // namespace velt
