/*
 * Cuts and joins paths as text alone, without asking whether the files exist.
 */
#include "program/source_files.h"

#include <vector>

namespace velt::program {

std::string folder_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return "";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string joined_path(std::string_view folder, std::string_view name) {
  std::string path(folder);
  std::string part;
  const auto take_part = [&] {
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      // Takes off the last part: "/p/inc" becomes "/p", then "/", which stays "/" however many
      // more follow; a path without a slash becomes empty.
      path = folder_of(path);
    } else {
      if (!path.empty() && path.back() != '/') path += '/';
      path += part;
    }
    part.clear();
  };
  for (const char c : name) {
    if (c == '/' || c == '\\') {
      take_part();
    } else {
      part += c;
    }
  }
  take_part();
  return path;
}

}  // namespace velt::program
