#include "veltfmt/editor_config.h"

#include <filesystem>

#include "ascii/ascii.h"
#include "veltfmt/messages.h"

namespace velt {

namespace {

std::optional<int> size_from(std::string_view text) {
  if (text.empty() || text.size() > 2 ||
      text.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  const int size = std::stoi(std::string(text));
  if (size > largest_indent) return std::nullopt;
  return size;
}

std::optional<bool> truth_named(std::string_view word) {
  if (word == "true") return true;
  if (word == "false") return false;
  return std::nullopt;
}

/// Reads `value` into `setting` with `named`; a value it does not name is noted in `lookup`.
template <typename Setting, typename Namer>
void read_property(std::string_view property, const std::string& value, Namer named,
                   std::string_view valid, std::string_view fallback,
                   std::optional<Setting>& setting, EditorConfig::Lookup& lookup) {
  setting = named(ascii::lower(value));
  if (!setting) lookup.unknown_values.push_back({std::string(property), value, valid, fallback});
}

/// Reads veltfmt's own properties; false when `name` is none of them.
bool read_own_property(const std::string& name, const std::string& value,
                       EditorConfig::Lookup& lookup) {
  if (name == "veltfmt_labels") {
    read_property(name, value, label_placement_named, label_placement_words, "as-written",
                  lookup.labels, lookup);
  } else if (name == "veltfmt_continuation") {
    read_property(name, value, continuation_placement_named, continuation_placement_words, "keep",
                  lookup.continuation, lookup);
  } else if (name == "veltfmt_separators") {
    read_property(name, value, truth_named, "true or false", "false", lookup.separators, lookup);
  } else if (name == "veltfmt_flat_procedures") {
    read_property(name, value, truth_named, "true or false", "false", lookup.flat_procedures,
                  lookup);
  } else {
    return false;
  }
  return true;
}

/// `problem` as a line to show: the file's name, its line where it has one, and what.
std::string shown_problem(const EditorConfigProblem& problem) {
  std::string line = shown_name(problem.file);
  if (problem.line != 0) line.append(":").append(std::to_string(problem.line));
  return line.append(": ").append(problem.message);
}

}  // namespace

EditorConfig::Lookup EditorConfig::look_up(Host& host, std::string_view path) {
  Lookup lookup;
  std::filesystem::path full(path);
  EditorConfigLookup* files = nullptr;
  {
    const Locked lock(mutex_);
    if (lookup_ == nullptr) {
      folders_ = std::make_unique<HostEditorConfigFolders>(
          host, [&host](int error) { return describe_error(host, error); });
      lookup_ = std::make_unique<EditorConfigLookup>(*folders_, freshness_);
    }
    files = lookup_.get();
    if (!full.is_absolute()) {
      // The current directory stays the same for the run: it is asked once, not for each file.
      if (current_directory_.empty()) {
        std::error_code error;
        current_directory_ = std::filesystem::current_path(error).string();
        if (error) current_directory_.clear();
      }
      if (current_directory_.empty()) return lookup;  // no directory to start from: no settings
      full = std::filesystem::path(current_directory_) / full;
    }
  }
  const EditorConfigProperties properties = files->look_up(full.lexically_normal().string());
  if (!properties.problems.empty()) {
    const Locked lock(mutex_);
    for (const EditorConfigProblem& problem : properties.problems) {
      std::string shown = shown_problem(problem);
      if (told_.insert(shown).second) lookup.problems.push_back(std::move(shown));
    }
  }
  std::optional<std::string> style;
  std::optional<std::string> size;
  std::optional<std::string> tab_width;
  for (const auto& [key, property] : properties.values) {
    const std::string& value = property.value;
    if (read_own_property(key, value, lookup)) continue;
    if (key == "indent_style") style = ascii::lower(value);
    if (key == "indent_size") size = ascii::lower(value);
    if (key == "tab_width") tab_width = ascii::lower(value);
  }
  if (style == "tab") {
    lookup.indentation = Indentation{true, 2};
    return lookup;
  }
  std::optional<int> blanks;
  if (size == "tab" && tab_width) blanks = size_from(*tab_width);
  if (size && size != "tab") blanks = size_from(*size);
  if (blanks)
    lookup.indentation = Indentation{false, *blanks};
  else if (style == "space")
    lookup.indentation = Indentation{false, 2};
  return lookup;
}

}  // namespace velt
