#pragma once
// The tasks of a run, on the calling thread: the paths in order, each directory walked as it
// comes, each name that leads to nothing to format told why.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/host.h"
#include "veltfmt/replacement.h"
#include "veltfmt/tree_walk.h"

namespace velt {

/// Something to format, or a name that led to nothing to format.
struct Task {
  enum class Kind { file, standard_input, failure, note } kind = Kind::file;
  FileInTree file;      ///< for `file`; for `failure` and `note`, only its path
  std::string message;  ///< for `failure` and `note`: the whole message
};

/// Gives the tasks for `paths` ("-" is standard input) one at a time: a file named is followed
/// through its links and reached by its directory, a directory is walked for programs, and
/// whatever cannot be reached is a failure with its message. A symbolic link named is followed
/// only where this user, or the owner of what it leads to, owns it; else it is a note. Paths
/// that `excludes` match are passed over: a file named by its path as given, the entries of a
/// tree by their path from the directory given.
class TaskWalk {
 public:
  TaskWalk(FileSystem& files, std::vector<std::string> paths, std::vector<std::string> excludes);
  TaskWalk(const TaskWalk&) = delete;  // the walk holds on to `excludes_`
  TaskWalk& operator=(const TaskWalk&) = delete;

  /// The next task; false when every path is done.
  bool next(Task& task);

 private:
  bool named_file_excluded(std::string path) const;
  std::optional<Task> link_refused(const std::string& path);
  Task task_for(WalkItem item);
  Task task_for_named_file(const std::string& path);

  FileSystem& files_;
  const std::vector<std::string> paths_;
  const std::vector<std::string> excludes_;
  std::size_t next_path_ = 0;
  std::optional<TreeWalk> walk_;
};

}  // namespace velt
