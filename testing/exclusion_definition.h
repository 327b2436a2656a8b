#pragma once
// What veltfmt's --exclude globs match, by their definition: every length a run of stars may
// take is tried in turn. Exponential in the stars, but plain, for checking the matcher against
// on short texts.

#include <cstddef>
#include <string_view>

namespace velt::testing {

inline bool defined_match(std::string_view pattern, std::string_view text);

inline bool defined_stars(std::string_view rest, std::string_view text, bool crosses_slashes) {
  for (std::size_t taken = 0;; ++taken) {
    if (defined_match(rest, text.substr(taken))) return true;
    if (taken == text.size() || (!crosses_slashes && text[taken] == '/')) return false;
  }
}

inline bool defined_match(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return text.empty();
  if (pattern.starts_with("**/")) {
    const std::string_view rest = pattern.substr(3);
    if (defined_match(rest, text)) return true;
    for (std::size_t at = 0; at < text.size(); ++at) {
      if (text[at] == '/' && defined_match(rest, text.substr(at + 1))) return true;
    }
    return false;
  }
  if (pattern.starts_with("**")) {
    while (pattern.starts_with('*')) pattern.remove_prefix(1);
    return defined_stars(pattern, text, true);
  }
  if (pattern.front() == '*') return defined_stars(pattern.substr(1), text, false);
  if (text.empty()) return false;
  const bool same = pattern.front() == '?' ? text.front() != '/' : pattern.front() == text.front();
  return same && defined_match(pattern.substr(1), text.substr(1));
}

}  // namespace velt::testing
