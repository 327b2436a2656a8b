#include "veltfmt/layout_settings_merge.h"

#include "veltfmt/messages.h"

namespace velt {

LayoutSettingsMerge::LayoutSettingsMerge(const Options& options) : options_(options) {}

bool LayoutSettingsMerge::command_line_gives_all() const {
  return options_.indentation && options_.labels && options_.continuation && options_.separators &&
         options_.flat_procedures;
}

bool LayoutSettingsMerge::command_line_gives(std::string_view property) const {
  if (property == "veltfmt_labels") return options_.labels.has_value();
  if (property == "veltfmt_continuation") return options_.continuation.has_value();
  if (property == "veltfmt_separators") return options_.separators;
  return property == "veltfmt_flat_procedures" && options_.flat_procedures;
}

void LayoutSettingsMerge::note_unknown_values(std::string_view name,
                                              const EditorConfig::Lookup& lookup,
                                              Report& report) const {
  for (const UnknownValue& unknown : lookup.unknown_values) {
    if (command_line_gives(unknown.property)) continue;
    report.messages += shown_name(name) + ": .editorconfig: " + unknown.property + " = " +
                       unknown.value + " is not " + std::string(unknown.valid) + "; " +
                       std::string(unknown.fallback) + " used\n";
  }
}

FormatOptions LayoutSettingsMerge::for_file(Host& host,
                                            const std::optional<std::string>& lookup_name,
                                            std::string_view name, Report& report) {
  EditorConfig::Lookup lookup;
  if (lookup_name && !command_line_gives_all()) {
    lookup = editor_config_.look_up(host, *lookup_name);
    // A file that cannot be used, or a line of one, is told once in the run; the rest apply.
    for (const std::string& problem : lookup.problems) report.messages += problem + "\n";
    note_unknown_values(name, lookup, report);
  }
  const Indentation indentation =
      options_.indentation.value_or(lookup.indentation.value_or(Indentation{}));
  FormatOptions format;
  format.indent = indentation.size;
  format.tabs = indentation.tabs;
  format.labels = options_.labels.value_or(lookup.labels.value_or(format.labels));
  format.continuation =
      options_.continuation.value_or(lookup.continuation.value_or(format.continuation));
  format.separators = options_.separators || lookup.separators.value_or(false);
  format.flat_procedures = options_.flat_procedures || lookup.flat_procedures.value_or(false);
  return format;
}

}  // namespace velt
