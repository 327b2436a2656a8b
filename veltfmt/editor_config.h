#pragma once
// The indentation that .editorconfig files ask for, read with libeditorconfig where veltfmt was
// built with it.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "host/host.h"
#include "veltfmt/options.h"
#include "veltfmt/thread_support.h"

namespace velt {

/// Whether this build reads .editorconfig files.
bool editor_config_built_in();

/// Looks up the .editorconfig files for files, from any thread.
class EditorConfig {
 public:
  struct Lookup {
    /// From `indent_style` and `indent_size` (or `tab_width` where the size is "tab"); unset
    /// where no file sets them, or this build reads none.
    std::optional<Indentation> indentation;
    /// Why the .editorconfig files could not be read; empty when they could.
    std::string error;
  };

  /// The settings for the file `path` (one that need not exist). Directories are asked once
  /// through `host` whether they hold an .editorconfig file, and the library is called only
  /// where one of the directories above does.
  Lookup look_up(Host& host, std::string_view path);

 private:
  bool any_file_above(Host& host, const std::string& directory);

  SharedMutex mutex_;
  std::map<std::string, bool> has_file_;  ///< by directory: whether it holds one
  std::string current_directory_;         ///< asked once: relative names are made whole with it
};

}  // namespace velt
