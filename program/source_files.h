#pragma once
// What the program model asks of the world: a file's bytes by path, and the names in a folder.
// The model does no I/O of its own; the host's files and an editor's open documents stand behind
// this. Paths have "/" between their parts.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velt::program {

/// A file's bytes, shared by the models that read it.
using FileText = std::shared_ptr<const std::string>;

class SourceFiles {
 public:
  virtual ~SourceFiles() = default;
  /// The bytes of the file `path`; null where there is none or it cannot be read. The same bytes
  /// (the same pointer) while the file is unchanged, so that what was made of them is kept.
  virtual FileText read(const std::string& path) = 0;
  /// The names of the entries of the folder `path`, in any order; none where it cannot be listed.
  virtual std::vector<std::string> list(const std::string& folder) = 0;
};

/// The folder of `path`: what comes before its last "/" ("" for none, "/" for the top).
std::string folder_of(std::string_view path);
/// `name` (with "/" or "\" between its parts, "." and ".." among them) taken from `folder`.
std::string joined_path(std::string_view folder, std::string_view name);

}  // namespace velt::program
