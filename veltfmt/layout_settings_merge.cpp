/*
 * Gathers what can settle one file's layout, its text, the command line's choices and, where
 * needed, its .editorconfig properties, and has resolve_layout() decide. The problems met go to
 * the caller's report without stopping the file.
 */
#include "veltfmt/layout_settings_merge.h"

#include "settings/layout_resolution.h"

namespace velt {

LayoutSettingsMerge::LayoutSettingsMerge(const Options& options) : options_(options) {}

FormatOptions LayoutSettingsMerge::for_file(FileSystem& files,
                                            const std::optional<std::string>& lookup_name,
                                            std::string_view text, Report& report) {
  LayoutSources sources;
  sources.text = text;
  sources.given = options_.layout;
  // Stands outside the `if` because `sources` holds its address until resolve_layout() has run.
  EditorConfigProperties properties;
  // What the command line settles in full is not looked up.
  if (lookup_name && !settles_editor_config(options_.layout)) {
    properties = editor_config_.look_up(files, *lookup_name);
    sources.editor_config = &properties;
  }
  ResolvedLayout resolved = resolve_layout(sources);
  for (EditorConfigProblem& problem : resolved.problems) {
    report.editor_config_problems.push_back(std::move(problem));
  }
  return resolved.layout.format;
}

}  // namespace velt
