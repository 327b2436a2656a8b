#include "veltfmt/task_walk.h"

#include <algorithm>
#include <utility>

#include "replace/paths.h"
#include "veltfmt/exclusion.h"
#include "veltfmt/messages.h"

namespace velt {
namespace {

Task failed_task(std::string path, std::string message) {
  return Task{Task::Kind::failure, {nullptr, {}, std::move(path)}, std::move(message)};
}

}  // namespace

TaskWalk::TaskWalk(FileSystem& files, std::vector<std::string> paths,
                   std::vector<std::string> excludes)
    : files_(files), paths_(std::move(paths)), excludes_(std::move(excludes)) {}

bool TaskWalk::next(Task& task) {
  while (true) {
    if (walk_) {
      WalkItem item;
      if (walk_->next(item)) {
        task = task_for(std::move(item));
        return true;
      }
      walk_.reset();
    }
    if (next_path_ == paths_.size()) return false;
    const std::string& path = paths_[next_path_++];
    if (path == "-") {
      task = Task{Task::Kind::standard_input, {}, {}};
      return true;
    }
    EntryKind kind = EntryKind::other;
    const int kind_error = files_.kind_of(path, kind);
    if (kind != EntryKind::directory && named_file_excluded(path)) continue;
    if (const int error = kind_error; error != ok) {
      task = failed_task(path, shown_name(path) + ": " + describe_error(files_, error) + "\n");
      return true;
    }
    if (kind == EntryKind::directory || kind == EntryKind::file) {
      if (std::optional<Task> refused = link_refused(path)) {
        task = std::move(*refused);
        return true;
      }
    }
    if (kind == EntryKind::directory) {
      walk_.emplace(files_, path, excludes_);
      continue;
    }
    if (kind != EntryKind::file) {
      task = failed_task(path, shown_name(path) + ": not a regular file\n");
      return true;
    }
    task = task_for_named_file(path);
    return true;
  }
}

/// A symbolic link named that someone else planted, where this user's own files are what it
/// leads to, is not followed: only links of this user, or of the owner of what they lead to.
std::optional<Task> TaskWalk::link_refused(const std::string& path) {
  bool may = true;
  if (const int error = files_.may_follow_links(path, may); error != ok) {
    return failed_task(
        path, shown_name(path) + ": cannot be followed: " + describe_error(files_, error) + "\n");
  }
  if (may) return std::nullopt;
  std::string note = shown_name(path) +
                     ": a symbolic link owned by neither you nor the owner of what it leads to; "
                     "passed over\n";
  return Task{Task::Kind::note, {nullptr, {}, path}, std::move(note)};
}

/// A named file is matched by its path as given, with the separators of this system.
bool TaskWalk::named_file_excluded(std::string path) const {
  if (excludes_.empty()) return false;
  if (backslash_separates) std::replace(path.begin(), path.end(), '\\', '/');
  return excluded_by_any(excludes_, path, false);
}

Task TaskWalk::task_for(WalkItem item) {
  switch (item.kind) {
    case WalkItem::Kind::program: return Task{Task::Kind::file, std::move(item.file), {}};
    case WalkItem::Kind::link_passed: {
      std::string note = shown_name(item.file.path) +
                         ": a symbolic link; passed over (name its file to format it)\n";
      return Task{Task::Kind::note, std::move(item.file), std::move(note)};
    }
    case WalkItem::Kind::unlisted: break;
  }
  std::string message = shown_name(item.file.path) +
                        ": cannot list the directory: " + describe_error(files_, item.error) + "\n";
  return failed_task(std::move(item.file.path), std::move(message));
}

/// A file named on the command line: a symbolic link is followed to its file, whose
/// directory is then opened, so that its new version goes beside it and the link stays.
Task TaskWalk::task_for_named_file(const std::string& path) {
  std::string target;
  if (const int error = files_.resolve_links(path, target); error != ok) {
    return failed_task(
        path, shown_name(path) + ": cannot be followed: " + describe_error(files_, error) + "\n");
  }
  PathParts parts = parts_of_path(target);
  int error = ok;
  SharedDirectory directory = open_shared_directory(files_, parts.directory, error);
  if (!directory) {
    return failed_task(path, shown_name(path) + ": cannot open its directory: " +
                                 describe_error(files_, error) + "\n");
  }
  return Task{Task::Kind::file, {std::move(directory), std::move(parts.name), path}, {}};
}

}  // namespace velt
