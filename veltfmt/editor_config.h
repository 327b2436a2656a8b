#pragma once
// The layout that .editorconfig files ask for, read with libeditorconfig where veltfmt was
// built with it.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "veltfmt/options.h"
#include "veltfmt/thread_support.h"

namespace velt {

/// Whether this build reads .editorconfig files.
bool editor_config_built_in();

/// A property of veltfmt's own whose value is none it takes.
struct UnknownValue {
  std::string property;       ///< such as "veltfmt_labels"
  std::string value;          ///< as the file wrote it
  std::string_view valid;     ///< the values it takes, for the message: "keep or indent"
  std::string_view fallback;  ///< the value used instead: "keep"
};

/// Looks up the .editorconfig files for files, from any thread.
class EditorConfig {
 public:
  struct Lookup {
    /// From `indent_style` and `indent_size` (or `tab_width` where the size is "tab"); unset
    /// where no file sets them, or this build reads none.
    std::optional<Indentation> indentation;
    /// From veltfmt's own properties: veltfmt_labels, veltfmt_continuation,
    /// veltfmt_separators and veltfmt_flat_procedures.
    std::optional<LabelPlacement> labels;
    std::optional<ContinuationPlacement> continuation;
    std::optional<bool> separators;
    std::optional<bool> flat_procedures;
    /// veltfmt's properties set to a value they do not take, which are then left unset.
    std::vector<UnknownValue> unknown_values;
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
