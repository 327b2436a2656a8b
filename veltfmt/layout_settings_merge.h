#pragma once
// The layout of each file, as every front end resolves it: the command line's options over
// the file's .editorconfig files, over the defaults.

#include <optional>
#include <string>
#include <string_view>

#include "format/format_source.h"
#include "host/host.h"
#include "veltfmt/editor_config.h"
#include "veltfmt/options.h"
#include "veltfmt/report.h"

namespace velt {

/// Resolves the command line's layout options with the .editorconfig files of each file, from
/// any thread.
class LayoutSettingsMerge {
 public:
  /// `options` must outlive the merge.
  explicit LayoutSettingsMerge(const Options& options);

  /// The layout options for the file `lookup_name` (none: standard input without a name), whose
  /// text begins with `text`: each from the command line, else from .editorconfig, else the
  /// default. What the .editorconfig files could not give goes to `report`, to be told once in
  /// the run; the file is laid out all the same.
  FormatOptions for_file(FileSystem& files, const std::optional<std::string>& lookup_name,
                         std::string_view text, Report& report);

 private:
  const Options& options_;
  EditorConfig editor_config_;
};

}  // namespace velt
