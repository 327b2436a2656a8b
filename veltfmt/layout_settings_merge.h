#pragma once
// The layout options of each file: the command line's, else those of its .editorconfig files,
// else the defaults.

#include <optional>
#include <string>
#include <string_view>

#include "format/format_source.h"
#include "host/host.h"
#include "veltfmt/editor_config.h"
#include "veltfmt/options.h"
#include "veltfmt/report.h"

namespace velt {

/// Merges the command line's layout options with the .editorconfig files of each file, from
/// any thread.
class LayoutSettingsMerge {
 public:
  /// `options` must outlive the merge.
  explicit LayoutSettingsMerge(const Options& options);

  /// The layout options for the file `lookup_name` (none: standard input without a name), told
  /// in messages as `name`: each from the command line, else from .editorconfig, else the
  /// default. Values .editorconfig gives that no option takes are noted in `report`, and so
  /// are, once in the run, the .editorconfig files that cannot be used and their bad lines.
  FormatOptions for_file(Host& host, const std::optional<std::string>& lookup_name,
                         std::string_view name, Report& report);

 private:
  /// Whether the command line gives every layout option, so that no .editorconfig counts.
  bool command_line_gives_all() const;
  /// Whether the command line gives the option of the .editorconfig property `property`.
  bool command_line_gives(std::string_view property) const;
  /// Notes the properties of `lookup` that count for `name` and whose value is none they take.
  void note_unknown_values(std::string_view name, const EditorConfig::Lookup& lookup,
                           Report& report) const;

  const Options& options_;
  EditorConfig editor_config_;
};

}  // namespace velt
