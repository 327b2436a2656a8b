#include "veltfmt/editor_config.h"

#include <filesystem>

#ifdef VELT_WITH_EDITORCONFIG
#include <editorconfig/editorconfig.h>
#endif

#include "ascii/ascii.h"
#include "veltfmt/messages.h"
#include "veltfmt/tree_walk.h"

namespace velt {

#ifndef VELT_WITH_EDITORCONFIG

bool editor_config_built_in() { return false; }

EditorConfig::Lookup EditorConfig::look_up(Host&, std::string_view) { return {}; }

bool EditorConfig::any_file_above(Host&, const std::string&) { return false; }

#else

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

/// Closes the library's handle however the lookup ends.
class ParseHandle {
 public:
  ParseHandle() : handle_(editorconfig_handle_init()) {}
  ~ParseHandle() { editorconfig_handle_destroy(handle_); }
  ParseHandle(const ParseHandle&) = delete;
  ParseHandle& operator=(const ParseHandle&) = delete;
  editorconfig_handle get() const { return handle_; }

 private:
  editorconfig_handle handle_;
};

}  // namespace

bool editor_config_built_in() { return true; }

bool EditorConfig::any_file_above(Host& host, const std::string& directory) {
  std::filesystem::path at(directory);
  while (true) {
    const std::string key = at.string();
    auto found = has_file_.find(key);
    if (found == has_file_.end()) {
      EntryKind kind = EntryKind::other;
      const bool here =
          host.kind_of(path_in(key, ".editorconfig"), kind) == ok && kind == EntryKind::file;
      found = has_file_.emplace(key, here).first;
    }
    if (found->second) return true;
    if (!at.has_relative_path()) return false;  // the root
    at = at.parent_path();
  }
}

EditorConfig::Lookup EditorConfig::look_up(Host& host, std::string_view path) {
  Lookup lookup;
  const Locked lock(mutex_);  // the library is not known to be safe from several threads
  std::filesystem::path full(path);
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
  full = full.lexically_normal();
  if (!any_file_above(host, full.parent_path().string())) return lookup;
  ParseHandle handle;
  const int result = editorconfig_parse(full.string().c_str(), handle.get());
  if (result != 0) {
    const char* file = editorconfig_handle_get_err_file(handle.get());
    lookup.error = result > 0 && file != nullptr
                       ? shown_name(file) + ":" + std::to_string(result) + ": cannot be parsed"
                       : std::string(editorconfig_get_error_msg(result));
    return lookup;
  }
  std::optional<std::string> style;
  std::optional<std::string> size;
  std::optional<std::string> tab_width;
  const int count = editorconfig_handle_get_name_value_count(handle.get());
  for (int i = 0; i < count; ++i) {
    const char* name = nullptr;
    const char* value = nullptr;
    editorconfig_handle_get_name_value(handle.get(), i, &name, &value);
    if (name == nullptr || value == nullptr) continue;
    const std::string key = ascii::lower(name);
    if (read_own_property(key, value, lookup)) continue;
    if (key == "indent_style") style = ascii::lower(value);
    if (key == "indent_size") size = ascii::lower(value);
    if (key == "tab_width") tab_width = ascii::lower(value);
  }
  std::optional<int> blanks;
  if (size == "tab" && tab_width) blanks = size_from(*tab_width);
  if (size && size != "tab") blanks = size_from(*size);
  // The size is kept with tabs too, for a command line that asks for blanks.
  if (style == "tab")
    lookup.indentation = Indentation{true, blanks.value_or(2)};
  else if (blanks)
    lookup.indentation = Indentation{false, *blanks};
  else if (style == "space")
    lookup.indentation = Indentation{false, 2};
  return lookup;
}

#endif

}  // namespace velt
