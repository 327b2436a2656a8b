#pragma once
// .editorconfig files that a front end is handed rather than reads: the page's, from the folder
// the user gave it, kept in memory by the whole path of the folder that holds each.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "settings/editor_config_lookup.h"

namespace velt {

class GivenEditorConfigFolders final : public EditorConfigFolders {
 public:
  /// The .editorconfig of the folder `folder` ("/proj/sub"): `size` bytes, `text` its contents.
  /// A file larger than `largest_editor_config` needs no text: it is refused as the host's is.
  void add(std::string_view folder, std::uint64_t size, std::string text);

  Found read_in(std::string_view folder, const std::optional<FileIdentity>& known) override;

 private:
  struct Given {
    std::uint64_t size = 0;
    std::string text;
    std::uint64_t number = 0;  ///< its identity: files added later are other files
  };
  std::map<std::string, Given, std::less<>> given_;
  std::uint64_t added_ = 0;
};

}  // namespace velt
