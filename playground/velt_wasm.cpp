// The rules library for the browser: a C interface the page's worker calls through the
// WebAssembly module. One result is kept at a time; the worker formats one text at a time.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/format_source.h"
#include "settings/layout_resolution.h"

namespace {

velt::FormatResult last_result;
std::vector<std::uint32_t> warning_numbers;  // line, column, kind for each warning
std::vector<std::uint32_t> edit_numbers;     // first line, line count, new line count per edit

/// The page's controls, a line "name=value" each as the option table names them ("indent=4",
/// "flat-procedures=true"); a line it does not know is passed over. The page reads no
/// .editorconfig: the defaults and the controls alone make the layout.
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

/// Formats `length` bytes at `bytes` with the options `settings` (`settings_length` bytes)
/// gives. Returns the number of warnings, or -1 for a binary text.
int velt_format(const char* bytes, std::size_t length, const char* settings,
                std::size_t settings_length) {
  velt::LayoutSources sources;
  sources.text = std::string_view(bytes, length);
  sources.given = choices_of(std::string_view(settings, settings_length));
  const velt::FormatOptions options = velt::resolve_layout(sources).layout.format;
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
