/*
 * Serves file text by path from two maps, where the entry of an open document hides the file on
 * disk. A disk read goes through a handle on the folder: the file's identity is taken first, and
 * the kept text is given back while that identity matches. A file that cannot be read comes back
 * as a null text, and a folder that cannot be opened adds no names. Listings join what is on disk
 * with what is open.
 */
#include "lsp/program_sources.h"

#include <algorithm>
#include <array>
#include <memory>

#include "ascii/ascii.h"

namespace velt::lsp {
namespace {

/// A directory opened for a while, closed on the way out.
class OpenFolder {
 public:
  OpenFolder(FileSystem& files, const std::string& path) : files_(files) {
    // A path without a folder is no file's: a document that is not one (untitled:).
    if (path.empty() || files_.open_directory(path, handle_) != ok) handle_ = no_handle;
  }
  ~OpenFolder() {
    if (handle_ != no_handle) files_.close_directory(handle_);
  }
  // A copy would close the same handle a second time.
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  Handle handle() const { return handle_; }

 private:
  FileSystem& files_;
  Handle handle_ = no_handle;
};

/// The bytes of the file open on `handle`; false where a read fails.
bool read_all(FileSystem& files, Handle handle, std::string& bytes) {
  std::array<char, 64 * 1024> buffer{};
  while (true) {
    std::size_t got = 0;
    if (files.read(handle, buffer, got) != ok) return false;
    // Zero bytes from a successful read mean the end, so an empty file gives true and leaves
    // `bytes` as it was.
    if (got == 0) return true;
    bytes.append(buffer.data(), got);
  }
}

}  // namespace

program::FileText ProgramSources::read(const std::string& path) {
  if (const auto open = open_.find(path); open != open_.end()) return open->second;
  return read_from_disk(path);
}

program::FileText ProgramSources::read_from_disk(const std::string& path) {
  const std::string folder = program::folder_of(path);
  // With a folder, the name starts after the last slash: in "/w/a.bas" that slash is at 2, so the
  // name is "a.bas" from 3.
  const std::string name = path.substr(folder.empty() ? 0 : path.rfind('/') + 1);
  OpenFolder directory(files_, folder);
  FileIdentity identity;
  if (directory.handle() == no_handle ||
      files_.identify_at(directory.handle(), name, Links::followed, identity) != ok ||
      !identity.regular) {
    // A file that is gone, or is no regular file, loses its kept text as well.
    read_.erase(path);
    return nullptr;
  }
  if (const auto known = read_.find(path);
      known != read_.end() && known->second.identity.same_contents(identity)) {
    return known->second.text;
  }
  Handle file = no_handle;
  if (files_.open_read_at(directory.handle(), name, Links::followed, file) != ok) return nullptr;
  std::string bytes;
  const bool read = read_all(files_, file, bytes);
  files_.close(file);
  if (!read) return nullptr;
  auto text = std::make_shared<const std::string>(std::move(bytes));
  // The identity dates from before the read. If the file changes in between, the next call sees a
  // different identity and reads again, rather than keeping stale text.
  read_[path] = ReadFile{identity, text};
  return text;
}

std::vector<std::string> ProgramSources::list(const std::string& folder) {
  std::vector<std::string> names;
  OpenFolder directory(files_, folder);
  std::vector<DirectoryEntry> entries;
  if (directory.handle() != no_handle && files_.list_entries(directory.handle(), entries) == ok) {
    for (DirectoryEntry& entry : entries) names.push_back(std::move(entry.name));
  }
  // Open documents not yet saved are there too.
  for (const auto& [path, text] : open_) {
    if (program::folder_of(path) != folder) continue;
    std::string name = path.substr(path.rfind('/') + 1);
    // A saved document that is open is already in the disk listing and must not appear twice.
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

std::vector<std::string> ProgramSources::main_files_under(const std::string& folder) {
  // A workspace of a whole disk is listed this far, not to the end.
  constexpr std::size_t most_folders = 2000;
  std::vector<std::string> found;
  std::vector<std::string> folders = {folder};
  // The list grows while it is walked, so it is indexed afresh: `push_back` may move the strings.
  // Folders are visited level by level.
  for (std::size_t next = 0; next < folders.size() && next < most_folders; ++next) {
    OpenFolder directory(files_, folders[next]);
    std::vector<DirectoryEntry> entries;
    if (directory.handle() == no_handle || files_.list_entries(directory.handle(), entries) != ok)
      continue;
    for (const DirectoryEntry& entry : entries) {
      const std::string path = program::joined_path(folders[next], entry.name);
      if (entry.kind == EntryKind::directory && !entry.hidden) {
        folders.push_back(path);
      } else if (entry.kind == EntryKind::file &&
                 ascii::ends_with_ignoring_case(entry.name, ".bas")) {
        found.push_back(path);
      }
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

void ProgramSources::open(const std::string& path, std::string text) {
  open_[path] = std::make_shared<const std::string>(std::move(text));
}

}  // namespace velt::lsp
