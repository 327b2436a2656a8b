#pragma once
// The layout that .editorconfig files ask for, as veltfmt's options take it.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "settings/editor_config_lookup.h"
#include "veltfmt/options.h"
#include "veltfmt/thread_support.h"

namespace velt {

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
    /// where no file sets them.
    std::optional<Indentation> indentation;
    /// From veltfmt's own properties: veltfmt_labels, veltfmt_continuation,
    /// veltfmt_separators and veltfmt_flat_procedures.
    std::optional<LabelPlacement> labels;
    std::optional<ContinuationPlacement> continuation;
    std::optional<bool> separators;
    std::optional<bool> flat_procedures;
    /// veltfmt's properties set to a value they do not take, which are then left unset.
    std::vector<UnknownValue> unknown_values;
    /// Why an .editorconfig file above was not used, or not all of it, as lines to show:
    /// "NAME:LINE: what", or "NAME: what" for the whole file. Each is given once per object,
    /// to the first look-up that meets it.
    std::vector<std::string> problems;
  };

  /// Reads each file once (a run), or again once it has changed (the server).
  explicit EditorConfig(
      EditorConfigLookup::Freshness freshness = EditorConfigLookup::Freshness::once)
      : freshness_(freshness) {}

  /// The settings for the file `path` (one that need not exist), looked up through `host`,
  /// which stays the same for the object's life.
  Lookup look_up(Host& host, std::string_view path);

 private:
  SharedMutex mutex_;
  const EditorConfigLookup::Freshness freshness_;
  std::unique_ptr<HostEditorConfigFolders> folders_;
  std::unique_ptr<EditorConfigLookup> lookup_;
  std::set<std::string> told_;     ///< the problems given so far
  std::string current_directory_;  ///< asked once: relative names are made whole with it
};

}  // namespace velt
