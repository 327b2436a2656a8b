/*
 * Plays a file system in memory: one sorted map ties names to shared entries, another ties open
 * handles to the entry and position they use. Opening or creating hands out a handle, which
 * reading, writing, locking and copying of metadata then go through until it is closed. Because
 * both maps share ownership, replacing, renaming or removing a name never disturbs a handle
 * already open on the old entry. Ordinary failures come back as error numbers, while a handle that
 * is not open throws. Renames and syncs by name also leave a line in a log, so their order can be
 * checked.
 */
#include "host/memory_host.h"

#include <algorithm>
#include <stdexcept>

#include "host/dos_names.h"

namespace velt {

// Each entry gets a file number never given before, so a file put under an old name has a
// different identity even when its bytes are the same. The current user's number serves as both
// owner and group.
std::shared_ptr<MemoryHost::StoredEntry> MemoryHost::new_entry(bool is_directory,
                                                               unsigned permissions) {
  auto entry = std::make_shared<StoredEntry>();
  entry->is_directory = is_directory;
  entry->permissions = permissions;
  entry->file = next_file_++;
  entry->owner = user_;
  entry->group = user_;
  return entry;
}

void MemoryHost::put_file(const std::string& name, std::string bytes, unsigned permissions) {
  auto entry = new_entry(false, permissions);
  entry->bytes = std::move(bytes);
  entries_[name] = std::move(entry);
}

void MemoryHost::put_directory(const std::string& name) { entries_[name] = new_entry(true, 0755); }

// Changes the shared entry itself, so handles already open on it see the new bytes, unlike after
// `put_file`, which swaps in another entry. A name that is not there throws `std::out_of_range`.
void MemoryHost::append_to(const std::string& name, std::string_view bytes) {
  StoredEntry& entry = stored(name);
  entry.bytes += bytes;
  ++entry.version;
}

std::vector<std::string> MemoryHost::names() const {
  std::vector<std::string> result;
  for (const auto& [name, entry] : entries_) result.push_back(name);
  return result;
}

// The reference stays good while other handles are opened or closed, since map nodes do not move;
// it ends when this handle is closed.
MemoryHost::OpenFile& MemoryHost::open_file(Handle handle) {
  const auto found = open_.find(handle);
  if (found == open_.end()) throw std::logic_error("handle used while not open");
  return found->second;
}

bool MemoryHost::may_write(const Entry& entry) const {
  if (user_ == 0) return (entry.permissions & 0222) != 0;
  // An owner is judged by the owner's bit alone: with 0446 the owner is refused, though a stranger
  // may write. The group's bit is not looked at.
  return (entry.permissions & (entry.owner == user_ ? 0200 : 0002)) != 0;
}

FileIdentity MemoryHost::identity_of(const Entry& entry) {
  FileIdentity identity;
  identity.file = entry.file;
  identity.size = entry.bytes.size();
  // The change count stands in for a clock, so two changes in quick succession still give
  // different times.
  identity.modified_ns = static_cast<std::int64_t>(entry.version);
  return identity;
}

HostName MemoryHost::find_name(std::string_view dos_name) {
  return map_dos_name(dos_name, [this](const std::string& directory) {
    return directory.empty() ? names() : std::vector<std::string>{};
  });
}

bool MemoryHost::is_ordinary_file(std::string_view path) {
  const auto found = entries_.find(std::string(path));
  return found != entries_.end() && !found->second->is_directory && path.front() != '.';
}

int MemoryHost::open_read(std::string_view path, Handle& handle) {
  const auto found = entries_.find(std::string(path));
  if (found == entries_.end()) return file_not_found;
  if (found->second->is_directory) return access_denied;
  handle = next_handle_++;
  // Holds the entry and not the name: a later rename or `put_file` does not change what this
  // handle reads. Handles opened here are refused by `write`.
  open_[handle] = OpenFile{found->second, 0, false, false};
  return ok;
}

int MemoryHost::lock(Handle handle) {
  OpenFile& file = open_file(handle);
  // A lock belongs to the entry, so a second handle on the same file is refused, and so is a
  // second `lock` through the same handle.
  if (file.entry->locked_elsewhere || file.entry->locked_here) return sharing_violation;
  file.entry->locked_here = file.locked = true;
  return ok;
}

int MemoryHost::create_fresh(std::string_view path, Handle permissions_from, Handle& handle) {
  const std::string name(path);
  const auto found = entries_.find(name);
  if (found != entries_.end() && (found->second->is_directory || !may_write(*found->second))) {
    return access_denied;
  }
  unsigned permissions = 0644;
  if (permissions_from != no_handle) permissions = open_file(permissions_from).entry->permissions;
  // The owner's write bit is added whatever the model file has, so 0444 becomes 0644 and the new
  // file can be replaced later.
  auto entry = new_entry(false, (permissions & 0777) | 0200);
  entries_[name] = entry;
  handle = next_handle_++;
  open_[handle] = OpenFile{std::move(entry), 0, true, false};
  return ok;
}

int MemoryHost::copy_owner(Handle from, Handle to) {
  const Entry& source = *open_file(from).entry;
  Entry& copy = *open_file(to).entry;
  if (user_ == 0) {
    copy.owner = source.owner;
    copy.group = source.group;
  } else if (source.group != copy.group) {
    // Clears the group's three bits and keeps the rest: 0664 becomes 0604.
    copy.permissions &= 0707;  // this user's own group is not the one the bits were meant for
  }
  return ok;
}

int MemoryHost::copy_attributes(Handle from, Handle to) {
  open_file(to).entry->attributes = open_file(from).entry->attributes;
  return ok;
}

int MemoryHost::identify(Handle handle, FileIdentity& identity) {
  identity = identity_of(*open_file(handle).entry);
  return ok;
}

int MemoryHost::identify(std::string_view path, FileIdentity& identity) {
  const auto found = entries_.find(std::string(path));
  if (found == entries_.end()) return file_not_found;
  identity = identity_of(*found->second);
  return ok;
}

int MemoryHost::may_replace(std::string_view path) {
  const auto found = entries_.find(std::string(path));
  if (found == entries_.end()) return file_not_found;
  return may_write(*found->second) ? ok : access_denied;
}

int MemoryHost::read(Handle handle, std::span<char> into, std::size_t& got) {
  OpenFile& file = open_file(handle);
  const std::string& bytes = file.entry->bytes;
  // Takes the smallest of the room, the limit and what is left: with 10 bytes, position 8 and room
  // for 4, it gives 2. The inner `min` keeps the unsigned subtraction from wrapping. At the end of
  // the file `got` is 0 and the result is still `ok`.
  got = std::min({into.size(), read_limit_, bytes.size() - std::min(bytes.size(), file.position)});
  std::copy_n(bytes.data() + file.position, got, into.data());
  file.position += got;
  return ok;
}

int MemoryHost::write(Handle handle, std::span<const char> data) {
  OpenFile& file = open_file(handle);
  if (!file.writable) return access_denied;
  // Writing adds at the end whatever the handle's position is, and leaves that position alone.
  file.entry->bytes.append(data.data(), data.size());
  ++file.entry->version;
  return ok;
}

int MemoryHost::sync(Handle handle) {
  // Called for its check alone: it throws on a handle that is not open. Nothing is logged here,
  // unlike in `sync_files`.
  open_file(handle);
  return ok;
}

int MemoryHost::close(Handle handle) {
  OpenFile& file = open_file(handle);
  // Only the handle that took the lock releases it. This must come before the erase, which ends
  // `file`.
  if (file.locked) file.entry->locked_here = false;
  open_.erase(handle);
  return ok;
}

int MemoryHost::remove(std::string_view path) {
  const auto found = entries_.find(std::string(path));
  if (found == entries_.end()) return file_not_found;
  // Any write bit is enough here, whoever runs; `may_write` is not asked.
  if (found->second->is_directory || (found->second->permissions & 0222) == 0) {
    return access_denied;
  }
  entries_.erase(found);
  return ok;
}

int MemoryHost::rename(std::string_view from, std::string_view to) {
  const int result = move_entry(from, to);
  if (result == ok)
    durability_steps_.push_back("rename " + std::string(from) + " " + std::string(to));
  return result;
}

// Does not look at the target's permissions; `may_replace` answers that question separately. The
// file number moves along with the entry.
int MemoryHost::move_entry(std::string_view from, std::string_view to) {
  const auto found = entries_.find(std::string(from));
  if (found == entries_.end()) return file_not_found;
  const auto target = entries_.find(std::string(to));
  if (target != entries_.end() && target->second->is_directory) return access_denied;
  // Keeps the entry alive across the erase, which also makes renaming a name to itself harmless.
  std::shared_ptr<StoredEntry> moved = found->second;
  entries_.erase(found);
  entries_[std::string(to)] = std::move(moved);
  return ok;
}

namespace {

/// What names in the directory `path` begin with: "" for the current one.
std::string prefix_of_directory(std::string_view path) {
  if (path.empty() || path == ".") return {};
  return path.ends_with('/') ? std::string(path) : std::string(path) + "/";
}

}  // namespace

bool MemoryHost::is_directory(const std::string& name) const {
  const auto found = entries_.find(name);
  if (found != entries_.end()) return found->second->is_directory;
  const std::string prefix = prefix_of_directory(name);
  // Names are sorted, so if any begins with the prefix, the first one not below it does: for "src"
  // the search starts at "src/".
  const auto next = entries_.lower_bound(prefix);
  return next != entries_.end() && next->first.starts_with(prefix);
}

int MemoryHost::list_directory(std::string_view path, std::vector<DirectoryEntry>& entries) {
  entries.clear();
  const std::string prefix = prefix_of_directory(path);
  // The current directory has an empty prefix and is not checked, so an empty host lists it as
  // empty instead of failing.
  if (!prefix.empty() && !is_directory(std::string(path))) return path_not_found;
  for (auto at = entries_.lower_bound(prefix);
       at != entries_.end() && at->first.starts_with(prefix); ++at) {
    const std::string rest = at->first.substr(prefix.size());
    const std::size_t slash = rest.find('/');
    const std::string name = rest.substr(0, slash);
    if (name.empty() || (!entries.empty() && entries.back().name == name)) continue;
    // A slash in the rest means that something lies deeper: under "src/", the key "src/lib/a.c"
    // leaves "lib/a.c" and is listed as the directory "lib".
    const bool directory = slash != std::string::npos || at->second->is_directory;
    entries.push_back(
        {name, directory ? EntryKind::directory : EntryKind::file, name.front() == '.'});
  }
  return ok;
}

int MemoryHost::kind_of(std::string_view path, EntryKind& kind) {
  const std::string name(path);
  if (is_directory(name)) {
    kind = EntryKind::directory;
    return ok;
  }
  if (!has(name)) return file_not_found;
  kind = EntryKind::file;
  return ok;
}

int MemoryHost::resolve_links(std::string_view path, std::string& target) {
  if (!has(std::string(path))) return file_not_found;
  target = path;  // no links here
  return ok;
}

int MemoryHost::create_temporary(std::string_view beside, Handle like, std::string& path,
                                 Handle& handle) {
  const std::size_t slash = beside.rfind('/');
  const std::string_view directory =
      slash == std::string_view::npos ? std::string_view{} : beside.substr(0, slash + 1);
  const std::string_view name = slash == std::string_view::npos ? beside : beside.substr(slash + 1);
  // The directory part keeps its slash, so the first temporary beside "out/a.txt" is
  // "out/.a.txt.tmp1". The counter is never reset, so later calls get other names.
  path = std::string(directory) + "." + std::string(name) + ".tmp" +
         std::to_string(++temporaries_made_);
  // No write bit is added, unlike in `create_fresh`: a model of 0444 gives 0444. The handle can
  // still be written, as `write` goes by the handle's own flag.
  const unsigned permissions = like == no_handle ? 0644 : open_file(like).entry->permissions;
  auto entry = new_entry(false, permissions & 0777);
  entries_[path] = entry;
  handle = next_handle_++;
  open_[handle] = OpenFile{std::move(entry), 0, true, false};
  return ok;
}

int MemoryHost::sync_files(std::span<const std::string> paths) {
  // Every name is checked before anything is logged, so one missing file leaves no step behind.
  for (const std::string& path : paths) {
    if (!has(path)) return file_not_found;
  }
  durability_steps_.push_back("sync_files " + std::to_string(paths.size()));
  return ok;
}

int MemoryHost::rename_unsynced(std::string_view from, std::string_view to) {
  const int result = move_entry(from, to);
  if (result == ok) {
    durability_steps_.push_back("rename_unsynced " + std::string(from) + " " + std::string(to));
  }
  return result;
}

int MemoryHost::sync_directory(std::string_view path) {
  durability_steps_.push_back("sync_directory " + std::string(path));
  return ok;
}

int MemoryHost::read_standard_input(std::string& bytes) {
  bytes += input_;
  // Input is used up by reading: a second call adds nothing and still returns `ok`.
  input_.clear();
  return ok;
}

int MemoryHost::write_standard_output(std::string_view bytes) {
  // A refused write leaves the console untouched, with no partial output.
  if (output_error_ != ok) return output_error_;
  console_ += bytes;
  return ok;
}

}  // namespace velt
