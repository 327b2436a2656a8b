#include "settings/editor_config_lookup.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

namespace velt {

namespace {

constexpr std::string_view file_name = ".editorconfig";

#ifdef _WIN32
constexpr bool backslash_separates = true;
#else
constexpr bool backslash_separates = false;
#endif

/// Where the top folder of the whole path `path` ends: after "/" or after "C:/".
std::size_t top_length(std::string_view path) {
  if (path.size() >= 3 && path[1] == ':' && path[2] == '/') return 3;
  return !path.empty() && path.front() == '/' ? 1 : 0;
}

/// `path` with "/" between its parts, no "." parts, no ".." parts that can be taken back,
/// and no "/" doubled or at the end.
std::string normal_path(std::string_view path) {
  std::string slashed(path);
  if (backslash_separates) {
    for (char& c : slashed) {
      if (c == '\\') c = '/';
    }
  }
  const std::size_t top = top_length(slashed);
  std::string normal = slashed.substr(0, top);
  std::vector<std::size_t> part_starts;
  std::size_t at = top;
  while (at <= slashed.size()) {
    std::size_t end = slashed.find('/', at);
    if (end == std::string::npos) end = slashed.size();
    const std::string_view part = std::string_view(slashed).substr(at, end - at);
    if (part == "..") {
      if (!part_starts.empty()) {
        normal.resize(part_starts.back());
        part_starts.pop_back();
      }
    } else if (!part.empty() && part != ".") {
      if (!part_starts.empty()) normal += '/';
      part_starts.push_back(part_starts.empty() ? normal.size() : normal.size() - 1);
      normal += part;
    }
    at = end + 1;
  }
  return normal;
}

}  // namespace

std::string editor_config_in(std::string_view folder) {
  std::string name(folder);
  if (name.empty() || name.back() != '/') name += '/';
  return name += file_name;
}

HostEditorConfigFolders::HostEditorConfigFolders(FileSystem& files,
                                                 std::function<std::string(int)> describe)
    : files_(files), describe_(std::move(describe)) {}

std::string HostEditorConfigFolders::described(int error) {
  if (describe_) return describe_(error);
  std::string words = files_.failure_text(error);
  return words.empty() ? "error " + std::to_string(error) : words;
}

EditorConfigFolders::Found HostEditorConfigFolders::read_in(
    std::string_view folder, const std::optional<FileIdentity>& known) {
  Found found;
  Handle directory = no_handle;
  // A folder that cannot be opened is taken for one without the file.
  if (files_.open_directory(folder, directory) != ok) return found;
  // Looked at before it is opened: most folders have none, and a FIFO or a device is told
  // for what it is without being opened at all.
  FileIdentity now;
  const int missing = files_.identify_at(directory, file_name, Links::followed, now);
  if (missing == file_not_found || missing == path_not_found) {
    // none: the common case
  } else if (missing == ok && !now.regular) {
    found.outcome = Found::Outcome::refused;
    found.problem = "not a regular file; not used";
  } else if (missing == ok && known && now.same_contents(*known)) {
    found.outcome = Found::Outcome::unchanged;
  } else {
    Handle file = no_handle;
    // Opened without waiting: what was looked at may have been swapped for a FIFO since.
    const int error = files_.open_read_at(directory, file_name, Links::followed, file);
    if (error == ok) {
      found = read_open(file, std::move(found));
      files_.close(file);
    } else if (error != file_not_found && error != path_not_found) {
      found.outcome = Found::Outcome::refused;
      found.problem = "cannot be read (" + described(error) + "); not used";
    }
  }
  files_.close_directory(directory);
  return found;
}

EditorConfigFolders::Found HostEditorConfigFolders::read_open(Handle file, Found found) {
  found.outcome = Found::Outcome::refused;
  const auto too_large = [&] {
    found.problem = too_large_to_use;
    found.text.clear();
    return found;
  };
  if (const int error = files_.identify(file, found.identity); error != ok) {
    found.problem = "cannot be read (" + described(error) + "); not used";
    return found;
  }
  if (found.identity.size > largest_editor_config) return too_large();
  // Room for one byte more than it has, to see it end; it grows with a file that grows while
  // read, up to one byte more than the largest, which tells a file that grew past it.
  std::string text(static_cast<std::size_t>(found.identity.size) + 1, '\0');
  std::size_t length = 0;
  while (true) {
    if (length == text.size()) {
      if (text.size() > largest_editor_config) break;
      text.resize(std::min(text.size() * 2, largest_editor_config + 1));
    }
    std::size_t got = 0;
    const int error = files_.read(file, std::span<char>(text).subspan(length), got);
    if (error != ok) {
      found.problem = "cannot be read (" + described(error) + "); not used";
      return found;
    }
    if (got == 0) break;
    length += got;
  }
  if (length > largest_editor_config) return too_large();
  text.resize(length);
  found.outcome = Found::Outcome::text;
  found.text = std::move(text);
  return found;
}

struct EditorConfigLookup::Folder {
  std::unordered_map<std::string, Folder*> subfolders;  ///< under the lookup's lock
  std::mutex mutex;
  std::atomic<bool> ready{false};  ///< read at least once
  std::optional<FileIdentity> identity;
  std::shared_ptr<const EditorConfigFile> file;  ///< none where the folder has none to use
  std::optional<EditorConfigProblem> problem;    ///< its file's name is the lookup's to give
};

EditorConfigLookup::EditorConfigLookup(EditorConfigFolders& folders, Freshness freshness)
    : folders_(folders), freshness_(freshness) {}

EditorConfigLookup::~EditorConfigLookup() = default;

std::size_t EditorConfigLookup::files_parsed() const {
  const std::lock_guard lock(mutex_);
  return parsed_;
}

EditorConfigLookup::Folder* EditorConfigLookup::new_folder() {
  return folders_met_.emplace_back(std::make_unique<Folder>()).get();
}

EditorConfigLookup::Chain EditorConfigLookup::chain_for(std::string_view path) {
  Chain chain;
  const std::size_t top = top_length(path);
  if (top == 0) return chain;
  const std::lock_guard lock(mutex_);
  Folder*& top_folder = tops_[std::string(path.substr(0, top))];
  if (top_folder == nullptr) top_folder = new_folder();
  chain.folders.push_back(top_folder);
  chain.ends.push_back(top);
  // Every part but the last, which is the file's own name.
  for (std::size_t at = top, slash; (slash = path.find('/', at)) != std::string_view::npos;
       at = slash + 1) {
    Folder*& next = chain.folders.back()->subfolders[std::string(path.substr(at, slash - at))];
    if (next == nullptr) next = new_folder();
    chain.folders.push_back(next);
    chain.ends.push_back(slash);
  }
  return chain;
}

void EditorConfigLookup::read(Folder& folder, std::string_view path) {
  EditorConfigFolders::Found found = folders_.read_in(path, folder.identity);
  using Outcome = EditorConfigFolders::Found::Outcome;
  if (found.outcome == Outcome::unchanged) return;
  folder.file.reset();
  folder.problem.reset();
  folder.identity.reset();
  if (found.outcome == Outcome::refused) {
    folder.problem = EditorConfigProblem{{}, 0, found.problem};
  } else if (found.outcome == Outcome::text) {
    auto file = std::make_shared<EditorConfigFile>(parse_editor_config(found.text));
    if (!file->bad_lines.empty()) {
      const std::size_t more = file->bad_lines.size() - 1;
      std::string message = file->bad_lines.front().message;
      if (more > 0) {
        message +=
            " (and " + std::to_string(more) + " more line" + (more == 1 ? "" : "s") + " after it)";
      }
      folder.problem = EditorConfigProblem{{}, file->bad_lines.front().line, std::move(message)};
    }
    folder.file = std::move(file);
    folder.identity = found.identity;
    const std::lock_guard lock(mutex_);
    ++parsed_;
  }
}

void EditorConfigLookup::bring_up_to_date(Folder& folder, std::string_view path) {
  if (freshness_ == Freshness::once && folder.ready.load(std::memory_order_acquire)) return;
  const std::lock_guard lock(folder.mutex);
  if (freshness_ == Freshness::once && folder.ready.load(std::memory_order_relaxed)) return;
  read(folder, path);
  folder.ready.store(true, std::memory_order_release);
}

EditorConfigProperties EditorConfigLookup::look_up(std::string_view path) {
  EditorConfigProperties properties;
  const std::string whole = normal_path(path);
  const Chain chain = chain_for(whole);
  // The files from this folder up, nearest first, each with the folder it governs.
  struct Consulted {
    std::shared_ptr<const EditorConfigFile> file;
    std::size_t index;  ///< in the chain
  };
  std::vector<Consulted> consulted;
  for (std::size_t i = chain.folders.size(); i-- > 0;) {
    Folder& folder = *chain.folders[i];
    const std::string_view folder_path = std::string_view(whole).substr(0, chain.ends[i]);
    bring_up_to_date(folder, folder_path);
    std::shared_ptr<const EditorConfigFile> file;
    {
      // Once read for good, a folder is no longer written to; else it may be read again.
      std::unique_lock lock(folder.mutex, std::defer_lock);
      if (freshness_ == Freshness::while_unchanged) lock.lock();
      file = folder.file;
      if (folder.problem) {
        properties.problems.push_back(*folder.problem);
        properties.problems.back().file = editor_config_in(folder_path);
      }
    }
    if (file == nullptr) continue;
    consulted.push_back({std::move(file), i});
    if (consulted.back().file->root) break;
  }
  // The nearer file wins, and in a file the later section and the later line: taken from the
  // nearest and the last, each property is set once, by the line that wins.
  for (const Consulted& from : consulted) {
    const std::size_t end = chain.ends[from.index];
    const std::string_view relative =
        std::string_view(whole).substr(whole[end] == '/' ? end + 1 : end);
    std::optional<std::string> name;  // made where it is needed: deep paths are long
    const std::vector<EditorConfigSection>& sections = from.file->sections;
    for (auto section = sections.rbegin(); section != sections.rend(); ++section) {
      if (!section_matches(*section, relative)) continue;
      for (auto property = section->properties.rbegin(); property != section->properties.rend();
           ++property) {
        if (properties.values.count(property->name) != 0) continue;
        if (!name) name = editor_config_in(std::string_view(whole).substr(0, end));
        properties.values.emplace(property->name,
                                  EditorConfigValue{property->value, *name, property->line});
      }
    }
  }
  return properties;
}

}  // namespace velt
