#pragma once
// Paths as the user gives them, reached through the file system's open directories.

#include <string>
#include <string_view>

#include "host/host.h"

namespace velt {

/// A path as the directory to open and the name in it.
struct PathParts {
  std::string directory;  ///< "." for a bare name
  std::string name;
};
/// Splits `path` at its last separator ("/", and on Windows "\\" and a drive's ":").
PathParts parts_of_path(std::string_view path);

/// The identity of what `path` leads to, through its directory opened for the look.
int identify_path(FileSystem& files, std::string_view path, Links links, FileIdentity& identity);

}  // namespace velt
