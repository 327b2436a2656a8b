/*
 * Splits a path into directory and name, then identifies the name through a handle on that
 * directory, open only for the call.
 */
#include "replace/paths.h"

namespace velt {

PathParts parts_of_path(std::string_view path) {
#ifdef _WIN32
  const std::size_t separator = path.find_last_of("/\\:");
  const bool keeps_separator =
      separator != std::string_view::npos &&
      (separator == 0 || path[separator] == ':' || (separator == 2 && path[1] == ':'));
#else
  const std::size_t separator = path.rfind('/');
  const bool keeps_separator = separator == 0;
#endif
  if (separator == std::string_view::npos) return {".", std::string(path)};
  // The root keeps its separator ("/", "C:\\"), which is what names it.
  const std::size_t directory_length = keeps_separator ? separator + 1 : separator;
  // "a/b" gives "a" and "b", "/b" gives "/" and "b"; a path that ends in its separator, as "a/",
  // gives an empty name.
  return {std::string(path.substr(0, directory_length)), std::string(path.substr(separator + 1))};
}

int identify_path(FileSystem& files, std::string_view path, Links links, FileIdentity& identity) {
  const PathParts parts = parts_of_path(path);
  Handle directory = no_handle;
  if (const int error = files.open_directory(parts.directory, directory); error != ok) {
    return error;
  }
  // Held until the directory is closed, so that a failed look releases the handle too; the result
  // of the close is dropped.
  const int error = files.identify_at(directory, parts.name, links, identity);
  (void)files.close_directory(directory);
  return error;
}

}  // namespace velt
