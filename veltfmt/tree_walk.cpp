/*
 * Walks a directory tree with an explicit stack instead of recursion, so next() can return at each
 * find and resume from there. enter() lists and sorts one directory and pushes it as a level;
 * next() takes entries from the top level, pushes subdirectories and pops levels that have run
 * out. Only the listings between the root and the current directory are held.
 */
#include "veltfmt/tree_walk.h"

#include <algorithm>

namespace velt {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ends_with_ignoring_case(std::string_view name, std::string_view ending) {
  if (name.size() < ending.size()) return false;
  const std::string_view tail = name.substr(name.size() - ending.size());
  return std::equal(tail.begin(), tail.end(), ending.begin(),
                    [](char a, char b) { return lower(a) == b; });
}

}  // namespace

bool is_program_name(std::string_view name) {
  for (const std::string_view extension : {".bas", ".bi", ".bm"}) {
    // The strict size test demands something before the extension, so ".bas" alone is no program
    // name.
    if (name.size() > extension.size() && ends_with_ignoring_case(name, extension)) return true;
  }
  return false;
}

std::string path_in(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  path += name;
  return path;
}

TreeWalk::TreeWalk(Host& host, std::string root) : host_(host), root_(std::move(root)) {}

bool TreeWalk::enter(std::string directory, int& error) {
  Level level{std::move(directory), {}, 0};
  error = host_.list_directory(level.directory, level.entries);
  if (error != ok) return false;
  std::sort(level.entries.begin(), level.entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  levels_.push_back(std::move(level));
  return true;
}

bool TreeWalk::next(WalkItem& item) {
  if (!started_) {
    started_ = true;
    int error = ok;
    if (!enter(root_, error)) {
      item = {root_, error};
      return true;
    }
  }
  while (!levels_.empty()) {
    Level& level = levels_.back();
    if (level.next == level.entries.size()) {
      levels_.pop_back();
      continue;
    }
    // The index moves on before any descent, so the walk resumes after the subdirectory once its
    // level is popped. A successful enter() may reallocate levels_, so `level` and `entry` must
    // not be used after it.
    const DirectoryEntry& entry = level.entries[level.next++];
    if (entry.hidden) continue;
    std::string path = path_in(level.directory, entry.name);
    if (entry.kind == EntryKind::directory) {
      int error = ok;
      if (!enter(path, error)) {
        item = {std::move(path), error};
        return true;
      }
    } else if (entry.kind == EntryKind::file && is_program_name(entry.name)) {
      item = {std::move(path), ok};
      return true;
    }
  }
  return false;
}

}  // namespace velt
