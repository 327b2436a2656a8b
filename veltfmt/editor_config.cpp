#include "veltfmt/editor_config.h"

#include <filesystem>

#include "veltfmt/messages.h"

namespace velt {

namespace {

/// `file` without the folder `base` it lies under, as a name given relative to it.
void name_from(const std::string& base, std::string& file) {
  if (file.size() > base.size() && file.compare(0, base.size(), base) == 0 &&
      (file[base.size()] == '/' || file[base.size()] == '\\')) {
    file.erase(0, base.size() + 1);
  }
}

}  // namespace

EditorConfigProperties EditorConfig::look_up(FileSystem& file_system, std::string_view path) {
  std::filesystem::path full(path);
  std::string base;  // the folder a relative name was taken from
  EditorConfigLookup* files = nullptr;
  {
    const Locked lock(mutex_);
    if (lookup_ == nullptr) {
      folders_ = std::make_unique<HostEditorConfigFolders>(
          file_system, [&file_system](int error) { return describe_error(file_system, error); });
      lookup_ = std::make_unique<EditorConfigLookup>(*folders_);
    }
    files = lookup_.get();
    if (!full.is_absolute()) {
      // The current directory stays the same for the run: it is asked once, not for each file.
      if (current_directory_.empty() && file_system.current_directory(current_directory_) != ok) {
        current_directory_.clear();
      }
      if (current_directory_.empty()) return {};  // no directory to start from: no settings
      full = std::filesystem::path(current_directory_) / full;
      base = current_directory_;
    }
  }
  EditorConfigProperties properties = files->look_up(full.lexically_normal().string());
  // The messages name the .editorconfig files the way the user named the file.
  if (!base.empty()) {
    for (auto& [name, value] : properties.values) name_from(base, value.file);
    for (EditorConfigProblem& problem : properties.problems) name_from(base, problem.file);
  }
  return properties;
}

}  // namespace velt
