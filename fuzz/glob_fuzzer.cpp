// libFuzzer target: arbitrary glob patterns against arbitrary paths. The input is the pattern,
// a NUL, then the path (without a NUL, the path is the pattern itself). Besides never failing,
// the matcher must agree with a plain backtracking matcher on short inputs of `*`, `**`, `?`
// and ordinary characters, and every path must match its own escaped copy. The same input goes
// through veltfmt's --exclude matcher, which must agree with its definition on short inputs and
// exclude what lies in a directory it excludes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/glob.h"
#include "testing/exclusion_definition.h"
#include "veltfmt/exclusion.h"

namespace {

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

/// The pattern's characters with a backslash before each: the path itself, as a glob.
std::string escaped(std::string_view text) {
  std::string glob;
  for (const char c : text) {
    glob += '\\';
    glob += c;
  }
  return glob;
}

bool is_simple(std::string_view pattern) {
  for (const char c : pattern) {
    if (c == '[' || c == '{' || c == '\\' || c == '}' || c == ']' || c == '/') return false;
  }
  return true;
}

/// Backtracking, for short simple patterns only: `**` any run, `*` any run but "/", `?` one
/// character but "/".
bool backtracking(std::string_view pattern, std::string_view path) {
  if (pattern.empty()) return path.empty();
  if (pattern.substr(0, 2) == "**") {
    std::size_t stars = 0;
    while (stars < pattern.size() && pattern[stars] == '*') ++stars;
    for (std::size_t i = 0; i <= path.size(); ++i) {
      if (backtracking(pattern.substr(stars), path.substr(i))) return true;
    }
    return false;
  }
  if (pattern.front() == '*') {
    for (std::size_t i = 0; i <= path.size(); ++i) {
      if (backtracking(pattern.substr(1), path.substr(i))) return true;
      if (i < path.size() && path[i] == '/') break;
    }
    return false;
  }
  if (path.empty()) return false;
  if (pattern.front() == '?' ? path.front() == '/' : pattern.front() != path.front()) return false;
  return backtracking(pattern.substr(1), path.substr(1));
}

std::size_t stars_in(std::string_view pattern) {
  std::size_t stars = 0;
  for (const char c : pattern) stars += c == '*' ? 1 : 0;
  return stars;
}

void check_exclusion(std::string_view pattern, std::string_view path) {
  const bool matched = velt::glob_matches(pattern, path);
  if (pattern.size() <= 16 && path.size() <= 24 && stars_in(pattern) <= 6) {
    require(matched == velt::testing::defined_match(pattern, path),
            "the exclusion agrees with its definition");
  }
  if (path.find_first_of("*?") == std::string_view::npos) {
    require(velt::glob_matches(path, path), "a plain path matches itself as an exclusion");
  }
  // A path of dots alone would gain a leading "./", which names no folder.
  if (!path.empty() && !path.starts_with('.') && !path.ends_with('/') &&
      velt::excluded_by(pattern, path, true)) {
    for (const bool directory : {false, true}) {
      require(velt::excluded_by(pattern, std::string(path) + "/x", directory),
              "what lies in an excluded directory is excluded");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view pattern = input.substr(0, nul);
  const std::string_view path = nul == std::string_view::npos ? input : input.substr(nul + 1);

  const std::optional<velt::Glob> glob = velt::Glob::compile(pattern);
  const std::optional<velt::Glob> anywhere = velt::Glob::compile(pattern, true);
  require(glob.has_value() == anywhere.has_value(), "the same patterns compile either way");
  if (glob) {
    const bool matched = glob->matches(path);
    if (matched) require(anywhere->matches(std::string("x/") + std::string(path)), "in any folder");
    if (is_simple(pattern) && pattern.size() <= 12 && path.size() <= 16) {
      require(matched == backtracking(pattern, path), "agrees with backtracking");
    }
  }
  const std::optional<velt::Glob> itself = velt::Glob::compile(escaped(path));
  require(itself && itself->matches(path), "a path matches itself escaped");
  check_exclusion(pattern, path);
  return 0;
}
