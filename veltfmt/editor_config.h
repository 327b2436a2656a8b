#pragma once
// The .editorconfig files of a run's files, looked up once each through the host.

#include <memory>
#include <string>
#include <string_view>

#include "host/host.h"
#include "settings/editor_config_lookup.h"
#include "veltfmt/thread_support.h"

namespace velt {

/// Looks up the .editorconfig files for files, from any thread.
class EditorConfig {
 public:
  /// What the .editorconfig files above the file `path` (one that need not exist) say of it,
  /// looked up through `file_system`, which stays the same for the object's life. A relative name
  /// is taken from the current directory, asked once.
  EditorConfigProperties look_up(FileSystem& file_system, std::string_view path);

 private:
  SharedMutex mutex_;
  std::unique_ptr<HostEditorConfigFolders> folders_;
  std::unique_ptr<EditorConfigLookup> lookup_;
  std::string current_directory_;  ///< asked once: relative names are made whole with it
};

}  // namespace velt
