#include "settings/layout_resolution.h"

#include <array>
#include <optional>

#include "ascii/ascii.h"

namespace velt {
namespace {

/// A value of .editorconfig that is none its property takes, to tell if it would count.
struct BadValue {
  LayoutOption option;
  const EditorConfigValue* value;
  std::string property;
  std::string_view valid;
};

/// What the .editorconfig properties say, and the values they do not take.
struct EditorConfigReading {
  LayoutChoices choices;
  std::array<const EditorConfigValue*, layout_option_count> origins{};
  std::vector<BadValue> bad_values;
};

/// Sets `option` in `reading` to what `value` says; false where it says none of its values.
bool take(EditorConfigReading& reading, LayoutOption option, const EditorConfigValue& value,
          std::string_view word) {
  if (!choose(reading.choices, option, word)) return false;
  reading.origins[static_cast<std::size_t>(option)] = &value;
  return true;
}

const EditorConfigValue* value_of(const EditorConfigProperties& properties,
                                  std::string_view property) {
  const auto found = properties.values.find(std::string(property));
  return found == properties.values.end() ? nullptr : &found->second;
}

constexpr std::string_view size_values = count_values.view();
constexpr ShortConstantText size_or_tab = count_values_and(", or tab");

/// indent_style, and indent_size (or tab_width, where the size is "tab").
void read_indentation(const EditorConfigProperties& properties, EditorConfigReading& reading) {
  if (const EditorConfigValue* style = value_of(properties, "indent_style")) {
    const std::string word = ascii::lower(style->value);
    if (word == "tab" || word == "space") {
      (void)take(reading, LayoutOption::tabs, *style, word == "tab" ? "true" : "false");
    } else {
      reading.bad_values.push_back({LayoutOption::tabs, style, "indent_style", "tab or space"});
    }
  }
  const EditorConfigValue* size = value_of(properties, "indent_size");
  if (size == nullptr) return;
  if (ascii::lower(size->value) != "tab") {
    if (!take(reading, LayoutOption::indent, *size, size->value)) {
      reading.bad_values.push_back({LayoutOption::indent, size, "indent_size", size_or_tab.view()});
    }
    return;
  }
  const EditorConfigValue* width = value_of(properties, "tab_width");
  if (width != nullptr && !take(reading, LayoutOption::indent, *width, width->value)) {
    reading.bad_values.push_back({LayoutOption::indent, width, "tab_width", size_values});
  }
}

EditorConfigReading read_editor_config(const EditorConfigProperties& properties) {
  EditorConfigReading reading;
  read_indentation(properties, reading);
  for (const LayoutOptionRow& row : layout_option_rows()) {
    if (row.option == LayoutOption::indent || row.option == LayoutOption::tabs ||
        row.editor_config_property.empty()) {
      continue;
    }
    const EditorConfigValue* value = value_of(properties, row.editor_config_property);
    if (value != nullptr && !take(reading, row.option, *value, ascii::lower(value->value))) {
      reading.bad_values.push_back(
          {row.option, value, std::string(row.editor_config_property), row.values});
    }
  }
  return reading;
}

/// How `layout` shows the option a bad value was for, in the words of its property.
std::string used_instead(const BadValue& bad, const Layout& layout) {
  if (bad.property == "indent_style") return layout.format.tabs ? "tab" : "space";
  return value_word(layout, bad.option);
}

/// Whether a value for `option` would count: nothing stronger sets it, and a size is used.
bool would_count(LayoutOption option, const LayoutChoices& given, const Layout& layout) {
  if (chooses(given, option)) return false;
  return option != LayoutOption::indent || !layout.format.tabs;
}

}  // namespace

LayoutChoices file_convention(std::string_view) { return {}; }

ResolvedLayout resolve_layout(const LayoutSources& sources) {
  LayoutChoices choices = sources.request;
  overlay(choices, file_convention(sources.text));
  EditorConfigReading reading;
  if (sources.editor_config != nullptr) {
    reading = read_editor_config(*sources.editor_config);
    overlay(choices, reading.choices);
  }
  overlay(choices, sources.given);
  ResolvedLayout resolved;
  resolved.layout = layout_of(choices);
  if (sources.editor_config == nullptr) return resolved;
  for (const LayoutOptionRow& row : layout_option_rows()) {
    const auto at = static_cast<std::size_t>(row.option);
    if (!chooses(sources.given, row.option)) resolved.origins[at] = reading.origins[at];
  }
  resolved.problems = sources.editor_config->problems;
  for (const BadValue& bad : reading.bad_values) {
    if (!would_count(bad.option, sources.given, resolved.layout)) continue;
    resolved.problems.push_back({bad.value->file, bad.value->line,
                                 bad.property + " = " + bad.value->value + " is not " +
                                     std::string(bad.valid) + "; " +
                                     used_instead(bad, resolved.layout) + " used"});
  }
  return resolved;
}

bool settles_editor_config(const LayoutChoices& given) {
  for (const LayoutOptionRow& row : layout_option_rows()) {
    if (row.editor_config_property.empty() || chooses(given, row.option)) continue;
    if (row.option == LayoutOption::indent && given[LayoutOption::tabs] == 1) continue;
    return false;
  }
  return true;
}

std::string problem_text(const EditorConfigProblem& problem, std::string_view file) {
  std::string text(file);
  if (problem.line != 0) {
    text += ':';
    text += std::to_string(problem.line);
  }
  text += ": ";
  text += problem.message;
  return text;
}

bool ProblemsTold::first_time(const EditorConfigProblem& problem) {
  return told_.emplace(problem.file, problem.line, problem.message).second;
}

}  // namespace velt
