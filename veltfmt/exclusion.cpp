#include "veltfmt/exclusion.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace velt {
namespace {

/// One step of a pattern.
enum class Step : std::uint8_t {
  byte,         ///< this byte
  one,          ///< `?`: one byte but `/`
  run_in_name,  ///< `*`: any bytes but `/`
  run,          ///< `**`: any bytes
  directories,  ///< `**/`: nothing, or any bytes that end in `/`
};

struct PatternStep {
  Step step = Step::byte;
  char byte = 0;
};

std::vector<PatternStep> steps_of(std::string_view pattern) {
  std::vector<PatternStep> steps;
  while (!pattern.empty()) {
    if (pattern.starts_with("**/")) {
      steps.push_back({Step::directories});
      pattern.remove_prefix(3);
    } else if (pattern.starts_with("**")) {
      steps.push_back({Step::run});
      while (pattern.starts_with('*')) pattern.remove_prefix(1);
    } else if (pattern.front() == '*' || pattern.front() == '?') {
      steps.push_back({pattern.front() == '*' ? Step::run_in_name : Step::one});
      pattern.remove_prefix(1);
    } else {
      steps.push_back({Step::byte, pattern.front()});
      pattern.remove_prefix(1);
    }
  }
  return steps;
}

/// The pattern as an automaton whose states are all followed at once, so that no star
/// backtracks: each byte of a text costs one pass over the pattern's steps. State `i` waits
/// before step `i`; a `**/` step has a second state, inside the directories it takes.
class Matcher {
 public:
  explicit Matcher(std::string_view pattern)
      : steps_(steps_of(pattern)), before_(steps_.size() + 1), inside_(steps_.size()) {
    restart();
  }

  void restart() {
    std::fill(before_.begin(), before_.end(), false);
    std::fill(inside_.begin(), inside_.end(), false);
    before_[0] = true;
    close_over_empty();
  }

  /// Takes the next byte of the text; false when no state is left.
  bool take(char byte) {
    bool alive = false;
    before_.back() = false;  // the whole pattern, which takes no more bytes
    // From the last step down, so that a state set here is not taken again for this byte.
    for (std::size_t i = steps_.size(); i-- > 0;) {
      const bool waiting = before_[i];
      before_[i] = false;
      const bool in_directories = inside_[i];
      inside_[i] = false;
      if (waiting) alive |= advance(i, byte);
      if (in_directories) {
        inside_[i] = true;
        alive = true;
        if (byte == '/') before_[i + 1] = alive = true;
      }
    }
    close_over_empty();
    return alive;
  }

  /// Whether the bytes taken so far match the whole pattern.
  bool matched() const { return before_.back(); }

 private:
  /// Takes `byte` at step `i`; the states it reaches are set later in the pass (`i + 1`) or
  /// are `i` itself, which the pass has done with.
  bool advance(std::size_t i, char byte) {
    const PatternStep& step = steps_[i];
    switch (step.step) {
      case Step::byte:
        if (byte != step.byte) return false;
        before_[i + 1] = true;
        return true;
      case Step::one:
        if (byte == '/') return false;
        before_[i + 1] = true;
        return true;
      case Step::run_in_name:
        if (byte == '/') return false;
        before_[i] = true;
        return true;
      case Step::run: before_[i] = true; return true;
      case Step::directories: return false;  // its inside state takes the bytes
    }
    return false;
  }

  /// The steps that may take nothing are passed over: a run, and the directories.
  void close_over_empty() {
    for (std::size_t i = 0; i < steps_.size(); ++i) {
      if (!before_[i]) continue;
      const Step step = steps_[i].step;
      if (step == Step::directories) inside_[i] = true;
      if (step == Step::run_in_name || step == Step::run || step == Step::directories) {
        before_[i + 1] = true;
      }
    }
  }

  std::vector<PatternStep> steps_;
  std::vector<bool> before_;
  std::vector<bool> inside_;
};

std::string_view without_leading_dots(std::string_view path) {
  while (path.starts_with("./")) {
    path.remove_prefix(2);
    while (path.starts_with('/')) path.remove_prefix(1);
  }
  return path;
}

}  // namespace

bool glob_matches(std::string_view pattern, std::string_view text) {
  Matcher matcher(pattern);
  for (const char byte : text) {
    if (!matcher.take(byte)) return false;
  }
  return matcher.matched();
}

bool excluded_by(std::string_view pattern, std::string_view path, bool directory) {
  const bool directories_only = pattern.ends_with('/');
  while (pattern.ends_with('/')) pattern.remove_suffix(1);
  const bool anchored = pattern.find('/') != std::string_view::npos;
  if (pattern.starts_with('/')) pattern.remove_prefix(1);
  // `./tests`, as -l prints the paths under `.`, names the same as `/tests`.
  pattern = without_leading_dots(pattern);
  if (pattern.empty()) return false;
  path = without_leading_dots(path);
  // One pass over the path: at the end of each component, the path so far (for a pattern
  // with a `/`) or that component's name (for one without) is a directory the path lies in,
  // or the path itself.
  Matcher matcher(pattern);
  bool alive = true;
  for (std::size_t at = 0;; ++at) {
    const bool whole = at == path.size();
    if (whole || path[at] == '/') {
      const bool names_directory = !whole || directory;
      if (at > 0 && alive && matcher.matched() && (names_directory || !directories_only)) {
        return true;
      }
      if (whole) return false;
      if (!anchored) {
        matcher.restart();
        alive = true;
        continue;
      }
    }
    // A matcher with no state left can match no longer path; unanchored, the next name starts
    // it afresh.
    if (alive) alive = matcher.take(path[at]);
    if (!alive && anchored) return false;
  }
}

bool names_a_path(std::string_view pattern) {
  while (pattern.starts_with('/')) pattern.remove_prefix(1);
  pattern = without_leading_dots(pattern);
  while (pattern.ends_with('/')) pattern.remove_suffix(1);
  return !pattern.empty() && pattern != ".";
}

bool excluded_by_any(std::span<const std::string> patterns, std::string_view path, bool directory) {
  for (const std::string& pattern : patterns) {
    if (excluded_by(pattern, path, directory)) return true;
  }
  return false;
}

}  // namespace velt
