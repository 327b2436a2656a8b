#include "veltfmt/layout_settings_merge.h"

#include "settings/layout_resolution.h"
#include "veltfmt/messages.h"

namespace velt {

LayoutSettingsMerge::LayoutSettingsMerge(const Options& options) : options_(options) {}

bool LayoutSettingsMerge::command_line_gives_all() const {
  return settles_editor_config(options_.layout);
}

bool LayoutSettingsMerge::command_line_gives(std::string_view property) const {
  for (const LayoutOptionRow& row : layout_option_rows()) {
    if (row.editor_config_property == property) return chooses(options_.layout, row.option);
  }
  return false;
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

std::optional<FormatOptions> LayoutSettingsMerge::for_file(
    Host& host, const std::optional<std::string>& lookup_name, std::string_view name,
    Report& report) {
  EditorConfig::Lookup lookup;
  if (lookup_name && !command_line_gives_all()) {
    lookup = editor_config_.look_up(host, *lookup_name);
    if (!lookup.error.empty()) {
      fail(report, name,
           "its .editorconfig settings cannot be read (" + lookup.error + "); not changed");
      return std::nullopt;
    }
    note_unknown_values(name, lookup, report);
  }
  LayoutChoices choices;
  if (lookup.indentation) {
    choices.tabs = lookup.indentation->tabs;
    choices.indent = lookup.indentation->size;
  }
  choices.labels = lookup.labels;
  choices.continuation = lookup.continuation;
  choices.separators = lookup.separators;
  choices.flat_procedures = lookup.flat_procedures;
  overlay(choices, options_.layout);
  return layout_of(choices).format;
}

}  // namespace velt
