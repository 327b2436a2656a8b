// The rules library for the browser: a C interface the page's worker calls through the
// WebAssembly module. One result is kept at a time; the worker formats one text at a time.
// Where the page was given a folder, its .editorconfig files are handed over first, and a file
// of the folder is laid out with what they say of its path, as veltfmt lays it out.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "format/format_source.h"
#include "settings/editor_config_lookup.h"
#include "settings/given_editor_config_folders.h"
#include "settings/layout_resolution.h"

namespace {

velt::FormatResult last_result;
std::vector<std::uint32_t> warning_numbers;  // line, column, kind for each warning
std::vector<std::uint32_t> edit_numbers;     // first line, line count, new line count per edit
std::string settings_report;                 // where the last layout's settings came from

/// The folder the page was given: its .editorconfig files, each parsed once.
struct Folder {
  velt::GivenEditorConfigFolders files;
  velt::EditorConfigLookup lookup{files};
};
std::unique_ptr<Folder> folder;

/// A path as the page shows it: from the folder it was given, without the leading "/".
std::string_view shown_path(std::string_view path) {
  return path.starts_with('/') ? path.substr(1) : path;
}

/// Lines "value NAME WORD" for each option, "from NAME FILE:LINE" for each that an
/// .editorconfig line set, and "problem TEXT" for each problem of the .editorconfig files.
std::string report_of(const velt::ResolvedLayout& resolved) {
  std::string report;
  for (const velt::LayoutOptionRow& row : velt::layout_option_rows()) {
    if (row.page_control.empty()) continue;
    const std::string name(row.page_control);
    report += "value " + name + " " + velt::value_word(resolved.layout, row.option) + "\n";
    const velt::EditorConfigValue* from = resolved.origins[static_cast<std::size_t>(row.option)];
    if (from == nullptr) continue;
    report += "from " + name + " " + std::string(shown_path(from->file)) + ":" +
              std::to_string(from->line) + "\n";
  }
  for (const velt::EditorConfigProblem& problem : resolved.problems) {
    report += "problem " + velt::problem_text(problem, shown_path(problem.file)) + "\n";
  }
  return report;
}

/// The page's controls, a line "name=value" each as the option table names them ("indent=4",
/// "flat-procedures=true"); a line it does not know is passed over. With a folder the page
/// sends only the controls the user set, which win over its .editorconfig files as the command
/// line does; without one it sends them all, and they alone make the layout.
velt::LayoutChoices choices_of(std::string_view settings) {
  velt::LayoutChoices choices;
  while (!settings.empty()) {
    const std::string_view line = settings.substr(0, settings.find('\n'));
    settings.remove_prefix(std::min(settings.size(), line.size() + 1));
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    for (const velt::LayoutOptionRow& row : velt::layout_option_rows()) {
      if (row.page_control == line.substr(0, equals)) {
        (void)velt::choose(choices, row.option, line.substr(equals + 1));
      }
    }
  }
  return choices;
}

}  // namespace

extern "C" {

/// Forgets the folder: no .editorconfig is read until files are added again.
void velt_folder_clear() { folder.reset(); }

/// Adds the .editorconfig of the folder `path` ("/proj/sub"), `size` bytes, whose contents are
/// the `length` bytes at `bytes` (none where it is larger than the reader takes).
void velt_folder_add(const char* path, std::size_t path_length, const char* bytes,
                     std::size_t length, std::size_t size) {
  if (!folder) folder = std::make_unique<Folder>();
  folder->files.add(std::string_view(path, path_length), size, std::string(bytes, length));
}

/// Formats `length` bytes at `bytes` with the options `settings` (`settings_length` bytes)
/// gives, and with what the folder's .editorconfig files say of the file at `path` (a whole
/// path, "/proj/a.bas"), where a folder was given and `path_length` is not 0. Returns the
/// number of warnings, or -1 for a binary text.
int velt_format(const char* bytes, std::size_t length, const char* settings,
                std::size_t settings_length, const char* path, std::size_t path_length) {
  velt::LayoutSources sources;
  sources.text = std::string_view(bytes, length);
  sources.given = choices_of(std::string_view(settings, settings_length));
  velt::EditorConfigProperties properties;
  if (folder && path_length != 0) {
    properties = folder->lookup.look_up(std::string_view(path, path_length));
    sources.editor_config = &properties;
  }
  const velt::ResolvedLayout resolved = velt::resolve_layout(sources);
  settings_report = report_of(resolved);
  const velt::FormatOptions& options = resolved.layout.format;
  last_result = velt::format_source_with_edits(std::string_view(bytes, length), options);
  warning_numbers.clear();
  for (const velt::FormatWarning& warning : last_result.warnings) {
    warning_numbers.push_back(static_cast<std::uint32_t>(warning.line));
    warning_numbers.push_back(static_cast<std::uint32_t>(warning.column));
    warning_numbers.push_back(static_cast<std::uint32_t>(warning.kind));
  }
  edit_numbers.clear();
  for (const velt::LineEdit& edit : last_result.edits) {
    edit_numbers.push_back(static_cast<std::uint32_t>(edit.first));
    edit_numbers.push_back(static_cast<std::uint32_t>(edit.count));
    edit_numbers.push_back(static_cast<std::uint32_t>(velt::split_lines(edit.lines).size()));
  }
  if (last_result.binary) return -1;
  return static_cast<int>(last_result.warnings.size());
}

/// The settings of the last layout, as `report_of` words them, NUL-ended.
const char* velt_settings_report() { return settings_report.c_str(); }

const char* velt_text() { return last_result.text.data(); }
std::size_t velt_text_length() { return last_result.text.size(); }

/// Three numbers per warning: its line, its column and its kind.
const std::uint32_t* velt_warning_numbers() { return warning_numbers.data(); }
/// The message of warning `index`, NUL-ended: the messages hold no NUL (the text holds none).
const char* velt_warning_message(int index) {
  return last_result.warnings[static_cast<std::size_t>(index)].message.c_str();
}

/// Three numbers per edit of the layout, in line order: the first input line it replaces (from
/// 1), how many it replaces (0: lines inserted before it), and how many lines take their place.
const std::uint32_t* velt_edit_numbers() { return edit_numbers.data(); }
std::size_t velt_edit_count() { return last_result.edits.size(); }
}
