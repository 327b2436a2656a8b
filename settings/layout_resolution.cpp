#include "settings/layout_resolution.h"

#include <array>
#include <optional>

#include "ascii/ascii.h"
#include "format/convention.h"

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

/// "unset" takes a property back, as if the files did not set it: what is weaker counts.
bool unset(const EditorConfigValue& value) { return ascii::lower(value.value) == "unset"; }
constexpr ShortConstantText size_or_tab = count_values_and(", or tab");

/// indent_style, and indent_size (or tab_width, where the size is "tab").
void read_indentation(const EditorConfigProperties& properties, EditorConfigReading& reading) {
  if (const EditorConfigValue* style = value_of(properties, "indent_style");
      style != nullptr && !unset(*style)) {
    const std::string word = ascii::lower(style->value);
    if (word == "tab" || word == "space") {
      (void)take(reading, LayoutOption::tabs, *style, word == "tab" ? "true" : "false");
    } else {
      reading.bad_values.push_back({LayoutOption::tabs, style, "indent_style", "tab or space"});
    }
  }
  const EditorConfigValue* size = value_of(properties, "indent_size");
  if (size == nullptr || unset(*size)) return;
  if (ascii::lower(size->value) != "tab") {
    // The command line's "auto" is no size of .editorconfig's, which says "unset".
    if (size->value == from_the_file_word ||
        !take(reading, LayoutOption::indent, *size, size->value)) {
      reading.bad_values.push_back({LayoutOption::indent, size, "indent_size", size_or_tab.view()});
    }
    return;
  }
  const EditorConfigValue* width = value_of(properties, "tab_width");
  if (width != nullptr && !unset(*width) &&
      (width->value == from_the_file_word ||
       !take(reading, LayoutOption::indent, *width, width->value))) {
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
    if (value != nullptr && !unset(*value) &&
        !take(reading, row.option, *value, ascii::lower(value->value))) {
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

/// What stronger sources say: .editorconfig, then the user's options; an indent "auto" takes
/// the step back from both.
LayoutChoices stronger_than_the_file(const LayoutChoices& editor_config,
                                     const LayoutChoices& given) {
  LayoutChoices stronger = editor_config;
  overlay(stronger, given);
  for (const LayoutOption option : {LayoutOption::indent, LayoutOption::tabs}) {
    if (stronger[option] == from_the_file) stronger[option].reset();
  }
  return stronger;
}

/// What of the file's convention counts under what is stronger: its step is one choice, taken
/// whole or not at all, so that "-i 3" on a file of tabs gives blanks, and "indent_style = tab"
/// on a file of blanks gives tabs.
LayoutChoices convention_under(const LayoutChoices& convention, const LayoutChoices& stronger) {
  LayoutChoices taken;
  const bool tab_step = convention[LayoutOption::tabs] == 1;
  const bool step_free =
      !chooses(stronger, LayoutOption::indent) &&
      (tab_step ? !chooses(stronger, LayoutOption::tabs) : stronger[LayoutOption::tabs] != 1);
  if (step_free) {
    taken[LayoutOption::tabs] = convention[LayoutOption::tabs];
    taken[LayoutOption::indent] = convention[LayoutOption::indent];
  }
  if (!chooses(stronger, LayoutOption::flat_procedures)) {
    taken[LayoutOption::flat_procedures] = convention[LayoutOption::flat_procedures];
  }
  return taken;
}

/// Whether the file's convention could count under what is stronger: where that fixes the step
/// and the procedure bodies, the text need not be read.
bool convention_may_count(const LayoutChoices& stronger) {
  const bool step_fixed =
      chooses(stronger, LayoutOption::indent) || stronger[LayoutOption::tabs] == 1;
  return !step_fixed || !chooses(stronger, LayoutOption::flat_procedures);
}

}  // namespace

LayoutChoices file_convention(std::string_view text) {
  const FileConvention convention = read_convention(text);
  LayoutChoices choices;
  if (convention.step) {
    choices[LayoutOption::tabs] = convention.step->tab ? 1 : 0;
    if (!convention.step->tab) choices[LayoutOption::indent] = convention.step->blanks;
  }
  if (convention.flat_procedures) {
    choices[LayoutOption::flat_procedures] = *convention.flat_procedures ? 1 : 0;
  }
  return choices;
}

ResolvedLayout resolve_layout(const LayoutSources& sources) {
  EditorConfigReading reading;
  if (sources.editor_config != nullptr) reading = read_editor_config(*sources.editor_config);
  const LayoutChoices stronger = stronger_than_the_file(reading.choices, sources.given);
  LayoutChoices choices = sources.request;
  if (convention_may_count(stronger)) {
    overlay(choices, convention_under(file_convention(sources.text), stronger));
  }
  overlay(choices, stronger);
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
