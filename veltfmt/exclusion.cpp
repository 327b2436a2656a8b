#include "veltfmt/exclusion.h"

namespace velt {
namespace {

bool matches_from(std::string_view pattern, std::string_view text);

/// A run of stars followed by `rest`: tries every length for what the stars take.
bool stars_match(std::string_view rest, std::string_view text, bool crosses_slashes) {
  for (std::size_t taken = 0;; ++taken) {
    if (matches_from(rest, text.substr(taken))) return true;
    if (taken == text.size() || (!crosses_slashes && text[taken] == '/')) return false;
  }
}

/// `**/` followed by `rest`: no directories, or any whole directories.
bool any_directories_match(std::string_view rest, std::string_view text) {
  if (matches_from(rest, text)) return true;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '/' && matches_from(rest, text.substr(at + 1))) return true;
  }
  return false;
}

bool matches_from(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return text.empty();
  if (pattern.starts_with("**/")) return any_directories_match(pattern.substr(3), text);
  if (pattern.starts_with("**")) {
    while (pattern.starts_with('*')) pattern.remove_prefix(1);
    return stars_match(pattern, text, true);
  }
  if (pattern.front() == '*') return stars_match(pattern.substr(1), text, false);
  if (text.empty()) return false;
  const bool same = pattern.front() == '?' ? text.front() != '/' : pattern.front() == text.front();
  return same && matches_from(pattern.substr(1), text.substr(1));
}

std::string_view without_leading_dots(std::string_view path) {
  while (path.starts_with("./")) {
    path.remove_prefix(2);
    while (path.starts_with('/')) path.remove_prefix(1);
  }
  return path;
}

std::string_view last_component(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool glob_matches(std::string_view pattern, std::string_view text) {
  return matches_from(pattern, text);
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
  // The path and each directory it lies in, shortest first.
  for (std::size_t end = path.find('/');; end = path.find('/', end + 1)) {
    const bool whole = end == std::string_view::npos;
    const std::string_view prefix = whole ? path : path.substr(0, end);
    const bool names_directory = !whole || directory;
    if (!prefix.empty() && (names_directory || !directories_only) &&
        glob_matches(pattern, anchored ? prefix : last_component(prefix))) {
      return true;
    }
    if (whole) return false;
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
