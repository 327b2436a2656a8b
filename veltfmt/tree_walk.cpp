/*
 * Walks a tree depth first on an explicit stack of open directories, giving one item for each call
 * of `next`. `enter` lists and sorts a directory and pushes it as a level; `next` resumes at the
 * position kept in the deepest level and pops it when its entries run out. Only the listings from
 * the root down to the current directory are held.
 */
#include "veltfmt/tree_walk.h"

#include <algorithm>

#include "ascii/ascii.h"
#include "veltfmt/exclusion.h"

namespace velt {

bool is_program_name(std::string_view name) {
  for (const std::string_view extension : {".bas", ".bi", ".bm"}) {
    // The strict comparison asks for something before the extension, so ".bas" alone is no program
    // name.
    if (name.size() > extension.size() && ascii::ends_with_ignoring_case(name, extension))
      return true;
  }
  return false;
}

std::string path_in(std::string_view directory, std::string_view name) {
  std::string path(directory);
  // An empty directory gives the bare name, not "/name", which would lead to the root.
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  path += name;
  return path;
}

TreeWalk::TreeWalk(FileSystem& host, std::string root, std::span<const std::string> excludes)
    : host_(host), root_(std::move(root)), excludes_(excludes) {}

bool TreeWalk::excluded(std::string_view path, bool directory) const {
  if (excludes_.empty()) return false;
  // Every path here was built by `path_in` from `root_`, so it is at least that long: with root
  // "t", "t/old/x.bas" becomes "/old/x.bas", then "old/x.bas".
  std::string_view relative = path.substr(root_.size());
  while (relative.starts_with('/')) relative.remove_prefix(1);
  return excluded_by_any(excludes_, relative, directory);
}

bool TreeWalk::enter(std::string path, SharedDirectory directory, int& error) {
  Level level{std::move(path), std::move(directory), {}, 0};
  error = host_.list_entries(level.directory->handle(), level.entries);
  if (error != ok) return false;
  std::sort(level.entries.begin(), level.entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  // Pushed only once listed, so a failure leaves the stack as it was. The push may move the
  // levels, which ends the references `next` holds into them.
  levels_.push_back(std::move(level));
  return true;
}

bool TreeWalk::next(WalkItem& item) {
  if (!started_) {
    // Set before the root is opened, so a root that fails is reported once and the next call
    // returns false.
    started_ = true;
    int error = ok;
    SharedDirectory root = open_shared_directory(host_, root_, error);
    if (!root || !enter(root_, std::move(root), error)) {
      item = {WalkItem::Kind::unlisted, {nullptr, {}, root_}, error};
      return true;
    }
  }
  while (!levels_.empty()) {
    Level& level = levels_.back();
    if (level.next == level.entries.size()) {
      levels_.pop_back();
      continue;
    }
    // Advanced before the entry is judged, so no `continue` or return below meets it again.
    const DirectoryEntry& entry = level.entries[level.next++];
    if (entry.hidden) continue;
    std::string path = path_in(level.path, entry.name);
    if (excluded(path, entry.kind == EntryKind::directory)) continue;
    if (entry.kind == EntryKind::directory) {
      int error = ok;
      Handle handle = no_handle;
      error = host_.open_subdirectory(level.directory->handle(), entry.name, handle);
      SharedDirectory directory =
          error == ok ? std::make_shared<const OpenDirectory>(host_, handle) : nullptr;
      // `path` is copied, as the item needs it if listing fails. After a success, `level` and
      // `entry` may dangle, so the loop starts afresh.
      if (!directory || !enter(path, std::move(directory), error)) {
        item = {WalkItem::Kind::unlisted, {nullptr, {}, std::move(path)}, error};
        return true;
      }
    } else if (is_program_name(entry.name) &&
               (entry.kind == EntryKind::file || entry.kind == EntryKind::link_to_file)) {
      const WalkItem::Kind kind =
          entry.kind == EntryKind::file ? WalkItem::Kind::program : WalkItem::Kind::link_passed;
      // The item shares the open directory, which therefore outlives the level when that is
      // popped.
      item = {kind, {level.directory, entry.name, std::move(path)}, ok};
      return true;
    }
  }
  return false;
}

}  // namespace velt
