#pragma once
// Finding the programs in a directory tree, one at a time, so that a big tree is never held
// whole in memory.

#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace velt {

/// Whether `name` ends in ".bas", ".bi" or ".bm", in any letter case.
bool is_program_name(std::string_view name);

/// `name` in the directory `directory`: joined with "/", unless `directory` ends in one.
std::string path_in(std::string_view directory, std::string_view name);

/// What the walk found next.
struct WalkItem {
  std::string path;
  /// `ok`: `path` is a program file. Otherwise the directory `path` could not be listed, for
  /// this reason; the walk goes on past it.
  int error = ok;
};

/// Walks a directory tree depth first. In each directory the entries are taken in byte order
/// of their names, files and subdirectories together; hidden entries, symbolic links to
/// directories and anything that is neither a regular file nor a directory are passed over,
/// and so are files whose names are not program names.
class TreeWalk {
 public:
  TreeWalk(Host& host, std::string root);

  /// The next program file, or directory that could not be listed; false once the tree is
  /// done.
  bool next(WalkItem& item);

 private:
  struct Level {
    std::string directory;
    std::vector<DirectoryEntry> entries;  ///< sorted by name
    std::size_t next = 0;
  };
  /// Lists `directory` as the deepest level; false with `error` set when it cannot be listed.
  bool enter(std::string directory, int& error);

  Host& host_;
  std::string root_;
  bool started_ = false;
  std::vector<Level> levels_;
};

}  // namespace velt
