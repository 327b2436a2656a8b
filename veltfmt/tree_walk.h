#pragma once
// Finding the programs in a directory tree, one at a time, so that a big tree is never held
// whole in memory.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "veltfmt/replacement.h"

namespace velt {

/// Whether `name` ends in ".bas", ".bi" or ".bm", in any letter case.
bool is_program_name(std::string_view name);

/// `name` in the directory `directory`: joined with "/", unless `directory` ends in one.
std::string path_in(std::string_view directory, std::string_view name);

/// What the walk found next.
struct WalkItem {
  enum class Kind {
    program,      ///< a program file: `file`
    unlisted,     ///< a directory that could not be opened or listed, for `error`
    link_passed,  ///< a symbolic link to a file, passed over
  } kind = Kind::program;
  FileInTree file;  ///< for a program; for the others, only `file.path`
  int error = ok;
};

/// Walks a directory tree depth first, descending by open directories, never by paths, so that
/// no directory renamed or swapped for a link meanwhile can lead it elsewhere. In each
/// directory the entries are taken in byte order of their names, files and subdirectories
/// together; hidden entries, symbolic links, and anything that is neither a regular file nor
/// a directory are passed over, and so are files whose names are not program names. A link
/// to a file is given as passed over, for a note. Entries that `excludes` (patterns, which
/// must outlive the walk) exclude by their path from the root are passed over unmentioned, and
/// a directory excluded is not entered.
class TreeWalk {
 public:
  TreeWalk(FileSystem& host, std::string root, std::span<const std::string> excludes = {});

  /// The next program file, or directory that could not be listed, or link passed over; false
  /// once the tree is done.
  bool next(WalkItem& item);

 private:
  struct Level {
    std::string path;
    SharedDirectory directory;
    std::vector<DirectoryEntry> entries;  ///< sorted by name
    std::size_t next = 0;
  };
  /// Lists `directory`, named `path`, as the deepest level; false with `error` set when it
  /// cannot be listed.
  bool enter(std::string path, SharedDirectory directory, int& error);
  bool excluded(std::string_view path, bool directory) const;

  FileSystem& host_;
  std::string root_;
  std::span<const std::string> excludes_;
  bool started_ = false;
  std::vector<Level> levels_;
};

}  // namespace velt
