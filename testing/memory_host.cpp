/*
 * Keeps a file system in memory as a map from full names to shared entries, where a directory may
 * exist merely because longer names begin with it. A handle leads either to an entry, which
 * outlives its name, or to a directory's name. Two pictures stand side by side: what running calls
 * see, and what a crash would leave. Calls such as write and rename_at change the first;
 * sync_directory_at carries names over to the second, sync and sync_files_at carry bytes, and
 * simulate_crash returns to it.
 */
#include "testing/memory_host.h"

#include <algorithm>
#include <stdexcept>

namespace velt {

namespace {

/// What names in the directory `path` begin with: "" for the current one.
std::string prefix_of_directory(std::string_view path) {
  // The top has the empty prefix, with which any name begins. Elsewhere the slash at the end keeps
  // "d" from matching "data/x".
  if (path.empty() || path == ".") return {};
  return path.ends_with('/') ? std::string(path) : std::string(path) + "/";
}

/// The directory `path` as a key: "" for the top.
std::string directory_key(std::string_view path) {
  // Going through the prefix gives "d" and "d/" the same key "d", and "." the same key as the
  // empty path.
  std::string prefix = prefix_of_directory(path);
  if (!prefix.empty()) prefix.pop_back();
  return prefix;
}

/// The directory a name lies in: "" for the top.
std::string directory_of(const std::string& name) {
  // Only the innermost directory: "d/sub/c" lies in "d/sub", not in "d".
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

/// A directory as the durability steps show it.
std::string shown_directory(const std::string& directory) {
  return directory.empty() ? "." : directory;
}

/// As many links as a POSIX system follows before it calls the name a loop.
constexpr int most_links_followed = 40;

}  // namespace

std::shared_ptr<MemoryHost::StoredEntry> MemoryHost::new_entry(bool is_directory,
                                                               unsigned permissions) {
  auto entry = std::make_shared<StoredEntry>();
  entry->is_directory = is_directory;
  entry->permissions = permissions;
  // Taken from a counter, so a file made anew under an old name has another identity than the one
  // it replaced, even with equal bytes.
  entry->file = next_file_++;
  entry->owner = user_;
  entry->group = user_;
  return entry;
}

// What is put counts as being on disk already: both maps get the same entry, and a later write
// through a handle is seen from both.
void MemoryHost::put(const std::string& name, std::shared_ptr<StoredEntry> entry) {
  // The copy has to come first, since the move below leaves entry null.
  durable_entries_[name] = entry;
  entries_[name] = std::move(entry);
}

void MemoryHost::put_file(const std::string& name, std::string bytes, unsigned permissions) {
  auto entry = new_entry(false, permissions);
  entry->bytes = std::move(bytes);
  put(name, std::move(entry));
}

// Needed only for a directory that should exist while empty or have an entry of its own; others
// are implied by the names in them.
void MemoryHost::put_directory(const std::string& name) { put(name, new_entry(true, 0755)); }

// The target is looked up as a full name from the top, not relative to the link's own directory,
// and it need not exist.
void MemoryHost::put_link(const std::string& name, const std::string& target) {
  auto entry = new_entry(false, 0777);
  entry->link_target = target;
  put(name, std::move(entry));
}

// Changes the file without a handle. The bytes are durable at once, and with them earlier writes
// to the file that were not yet synced.
void MemoryHost::append_to(const std::string& name, std::string_view bytes) {
  StoredEntry& entry = stored(name);
  entry.bytes += bytes;
  ++entry.version;
  make_bytes_durable(entry);
}

void MemoryHost::simulate_crash() {
  open_.clear();
  directories_.clear();
  entries_ = durable_entries_;
  for (const auto& [name, entry] : entries_) {
    // The handles were dropped without close, which is what otherwise frees the lock; left set, it
    // would refuse each later lock of the file.
    entry->locked_here = false;
    if (!entry->synced_bytes) continue;
    entry->bytes = std::move(*entry->synced_bytes);
    entry->synced_bytes.reset();
    // Raised, not set back, so that the modification time differs from the one seen before the
    // crash.
    ++entry->version;
  }
}

// The picture simulate_crash would return to, read without changing anything. An entry with no
// saved bytes has no unsynced writes, so its present bytes are the durable ones.
std::map<std::string, std::string> MemoryHost::what_a_crash_leaves() const {
  std::map<std::string, std::string> files;
  for (const auto& [name, entry] : durable_entries_) {
    if (!entry->is_directory) files[name] = entry->synced_bytes.value_or(entry->bytes);
  }
  return files;
}

std::vector<std::string> MemoryHost::names() const {
  std::vector<std::string> result;
  for (const auto& [name, entry] : entries_) result.push_back(name);
  return result;
}

MemoryHost::OpenFile& MemoryHost::open_file(Handle handle) {
  const auto found = open_.find(handle);
  // Thrown, not returned as an error code, so that a handle used after its close cannot pass for a
  // failure of the file system.
  if (found == open_.end()) throw std::logic_error("handle used while not open");
  return found->second;
}

const std::string& MemoryHost::directory_name(Handle directory) const {
  const auto found = directories_.find(directory);
  if (found == directories_.end()) throw std::logic_error("directory handle used while not open");
  return found->second;
}

std::string MemoryHost::name_in(Handle directory, std::string_view name) const {
  const std::string& prefix = directory_name(directory);
  return prefix.empty() ? std::string(name) : prefix + "/" + std::string(name);
}

// User 0 needs any one write bit, the owner 0200 and anybody else 0002. With 0644 the owner may
// write and another user may not; with 0444 even user 0 may not.
bool MemoryHost::may_write(const Entry& entry) const {
  if (user_ == 0) return (entry.permissions & 0222) != 0;
  return (entry.permissions & (entry.owner == user_ ? 0200 : 0002)) != 0;
}

int MemoryHost::refuses_replacing(const std::string& name) const {
  const auto found = entries_.find(name);
  if (found != entries_.end() && found->second->link_target) return ok;  // the link goes
  // Covers directories that were put and those only implied by longer names, which have no entry.
  // A name that is free altogether ends in ok.
  if (is_directory(name)) return access_denied;
  if (found != entries_.end() && !may_write(*found->second)) return access_denied;
  return ok;
}

// User 0 may give anything. Others must keep the owner, and may give the group the file has, the
// one with their own number, or one they belong to. User 5 cannot pass on the owner of a file of
// user 0.
bool MemoryHost::may_give_owner_and_group(const Entry& source, const Entry& file) const {
  if (user_ == 0) return true;
  const bool owner_kept = source.owner == file.owner;
  const bool group_allowed =
      source.group == file.group || source.group == user_ || groups_.count(source.group) != 0;
  return owner_kept && group_allowed;
}

// The returned name need not have an entry: a link to a missing name gives that name. Nothing is
// returned when there are too many links.
std::optional<std::string> MemoryHost::followed_name(const std::string& name) const {
  std::string at = name;
  // One look more than links followed: a chain of 40 is resolved at look 41, a chain of 41 is not,
  // and neither is a link to itself.
  for (int links = 0; links <= most_links_followed; ++links) {
    const auto found = entries_.find(at);
    if (found == entries_.end() || !found->second->link_target) return at;
    at = *found->second->link_target;
  }
  return std::nullopt;
}

// Null stands for a loop, a missing name and also a directory that is only implied, since that has
// no entry to return.
std::shared_ptr<MemoryHost::StoredEntry> MemoryHost::followed(const std::string& name) const {
  const std::optional<std::string> target = followed_name(name);
  if (!target) return nullptr;
  const auto found = entries_.find(*target);
  return found == entries_.end() ? nullptr : found->second;
}

FileIdentity MemoryHost::identity_of(const Entry& entry) {
  FileIdentity identity;
  identity.file = entry.file;
  identity.size = entry.bytes.size();
  // The number of changes serves as the time, so two writes in quick succession still differ. The
  // field writable is left to the callers, as it depends on the user.
  identity.modified_ns = static_cast<std::int64_t>(entry.version);
  identity.regular = !entry.is_directory && !entry.link_target;
  return identity;
}

int MemoryHost::open_for_reading(const std::string& name, Handle& handle) {
  const std::shared_ptr<StoredEntry> entry = followed(name);
  if (entry == nullptr) return file_not_found;
  if (entry->is_directory) return access_denied;
  // Files and directories draw from one counter, so a directory's handle is not found among the
  // open files, and using it as a file throws.
  handle = next_handle_++;
  // The handle shares the entry, not the name: reading goes on in the same file after it is
  // renamed, replaced or removed.
  open_[handle] = OpenFile{entry, 0, false, false};
  return ok;
}

Handle MemoryHost::open_for_writing(std::shared_ptr<StoredEntry> entry) {
  const Handle handle = next_handle_++;
  open_[handle] = OpenFile{std::move(entry), 0, true, false};
  return handle;
}

int MemoryHost::lock(Handle handle) {
  OpenFile& file = open_file(handle);
  // The lock lies on the entry, so a second lock is refused whichever handle asks, the holder
  // included.
  if (file.entry->locked_elsewhere || file.entry->locked_here) return sharing_violation;
  file.entry->locked_here = file.locked = true;
  return ok;
}

int MemoryHost::identify(Handle handle, FileIdentity& identity) {
  identity = identity_of(*open_file(handle).entry);
  identity.writable = may_write(*open_file(handle).entry);
  return ok;
}

int MemoryHost::read(Handle handle, std::span<char> into, std::size_t& got) {
  OpenFile& file = open_file(handle);
  const std::string& bytes = file.entry->bytes;
  // With 10 bytes, position 8 and room for 4, got is 2, unless read_limit_ is smaller. The inner
  // min keeps the subtraction from wrapping. At the end got is 0 and the result still ok.
  got = std::min({into.size(), read_limit_, bytes.size() - std::min(bytes.size(), file.position)});
  std::copy_n(bytes.data() + file.position, got, into.data());
  file.position += got;
  return ok;
}

int MemoryHost::write(Handle handle, std::span<const char> data) {
  OpenFile& file = open_file(handle);
  if (!file.writable) return access_denied;
  StoredEntry& entry = *file.entry;
  // Only the first write after a sync saves the durable bytes. With "ab" synced, writing "c" and
  // then "d" keeps "ab" saved, and a crash leaves "ab".
  if (!entry.synced_bytes) entry.synced_bytes = entry.bytes;
  entry.bytes.append(data.data(), data.size());
  ++entry.version;
  return ok;
}

// Without a saved copy, the present bytes are what a crash leaves.
void MemoryHost::make_bytes_durable(StoredEntry& entry) { entry.synced_bytes.reset(); }

// Makes the bytes durable, not the name: a new file that is synced is still gone after a crash
// until sync_directory_at has run for its directory.
int MemoryHost::sync(Handle handle) {
  make_bytes_durable(*open_file(handle).entry);
  return ok;
}

int MemoryHost::close(Handle handle) {
  OpenFile& file = open_file(handle);
  // Only the handle that took the lock frees it, and it must do so before the erase, which ends
  // the life of file.
  if (file.locked) file.entry->locked_here = false;
  open_.erase(handle);
  return ok;
}

int MemoryHost::move_entry(std::string_view from, std::string_view to) {
  const auto found = entries_.find(std::string(from));
  if (found == entries_.end()) return file_not_found;
  const auto target = entries_.find(std::string(to));
  if (target != entries_.end() && target->second->is_directory) return access_denied;
  // Held here because the erase makes found invalid. Erasing before storing also keeps the entry
  // when both names are the same.
  std::shared_ptr<StoredEntry> moved = found->second;
  entries_.erase(found);
  entries_[std::string(to)] = std::move(moved);
  return ok;
}

void MemoryHost::make_names_durable(const std::string& directory) {
  // Erasing first lets removed and renamed names go too. After "d/t" is renamed to "d/a", syncing
  // "d" drops "d/t" and points "d/a" at the new entry, while "d/sub/c" stays as it was.
  std::erase_if(durable_entries_,
                [&](const auto& item) { return directory_of(item.first) == directory; });
  for (const auto& [name, entry] : entries_) {
    if (directory_of(name) == directory) durable_entries_[name] = entry;
  }
}

int MemoryHost::open_directory(std::string_view path, Handle& directory) {
  const std::optional<std::string> name = followed_name(directory_key(path));
  // The empty name is the top, which can be opened even when the host holds nothing.
  if (!name || (!name->empty() && !is_directory(*name))) return path_not_found;
  directory = next_handle_++;
  directories_[directory] = *name;
  return ok;
}

int MemoryHost::open_subdirectory(Handle directory, std::string_view name, Handle& subdirectory) {
  std::string subdirectory_name = name_in(directory, name);
  if (!is_directory(subdirectory_name)) return path_not_found;  // a symbolic link is none
  subdirectory = next_handle_++;
  directories_[subdirectory] = std::move(subdirectory_name);
  return ok;
}

int MemoryHost::close_directory(Handle directory) {
  // Called for its throw when the handle is not open.
  directory_name(directory);
  directories_.erase(directory);
  return ok;
}

int MemoryHost::open_read_at(Handle directory, std::string_view name, Links links, Handle& handle) {
  const std::string file = name_in(directory, name);
  if (links == Links::not_followed) {
    const auto found = entries_.find(file);
    if (found != entries_.end() && found->second->link_target) return path_not_found;
  }
  return open_for_reading(file, handle);
}

int MemoryHost::identify_at(Handle directory, std::string_view name, Links links,
                            FileIdentity& identity) {
  const std::string file = name_in(directory, name);
  std::shared_ptr<StoredEntry> entry;
  // Unfollowed, a link is described by its own entry, whose identity is not regular.
  if (links == Links::followed) {
    entry = followed(file);
  } else if (const auto found = entries_.find(file); found != entries_.end()) {
    entry = found->second;
  }
  if (entry == nullptr) return file_not_found;
  identity = identity_of(*entry);
  identity.writable = may_write(*entry);
  return ok;
}

int MemoryHost::may_replace_at(Handle directory, std::string_view name) {
  // Asks about the file the links lead to, whereas create_at replaces the link itself.
  const std::shared_ptr<StoredEntry> entry = followed(name_in(directory, name));
  if (entry == nullptr) return file_not_found;
  return may_write(*entry) ? ok : access_denied;
}

int MemoryHost::create_at(Handle directory, std::string_view name, Handle& handle) {
  const std::string file = name_in(directory, name);
  if (const int refused = refuses_replacing(file)) return refused;
  auto entry = new_entry(false, 0600);
  // A new entry takes the name and the old one is not emptied: handles open on the old file keep
  // its bytes, and a crash before sync_directory_at brings it back.
  entries_[file] = entry;
  handle = open_for_writing(std::move(entry));
  return ok;
}

int MemoryHost::create_temporary_at(Handle directory, std::string_view beside, std::string& name,
                                    Handle& handle) {
  const std::string stem = std::string(".").append(beside).append(".tmp");
  // The counter only goes up, and names already taken are passed over. For "b" at count 3 the name
  // is ".b.tmp3".
  do {
    name = stem + std::to_string(++temporaries_made_);
  } while (entries_.count(name_in(directory, name)) != 0);
  auto entry = new_entry(false, 0600);
  entries_[name_in(directory, name)] = entry;
  handle = open_for_writing(std::move(entry));
  return ok;
}

int MemoryHost::give_attributes(Handle from, Handle to, unsigned added_permissions) {
  const Entry& source = *open_file(from).entry;
  Entry& file = *open_file(to).entry;
  // Checked before anything is assigned, so a refusal leaves the file as it was.
  if (!may_give_owner_and_group(source, file)) return access_denied;
  file.owner = source.owner;
  file.group = source.group;
  // 0644 with 0020 added gives 0664; the mask drops bits above the nine permission bits.
  file.permissions = (source.permissions | added_permissions) & 0777;
  file.attributes = source.attributes;  // exactly: nothing the new file had stays
  return ok;
}

int MemoryHost::remove_at(Handle directory, std::string_view name) {
  const std::string file = name_in(directory, name);
  const auto found = entries_.find(file);
  if (found == entries_.end()) return file_not_found;
  if (is_directory(file)) return access_denied;
  entries_.erase(found);
  return ok;
}

int MemoryHost::rename_at(Handle directory, std::string_view from, std::string_view to) {
  const std::string old_name = name_in(directory, from);
  const std::string new_name = name_in(directory, to);
  if (const int error = move_entry(old_name, new_name)) return error;
  // Recorded only on success, so the steps show which changes of names took place before which
  // sync.
  durability_steps_.push_back("rename_at " + old_name + " " + new_name);
  return ok;
}

int MemoryHost::exchange_at(Handle directory, std::string_view first, std::string_view second) {
  const std::string first_name = name_in(directory, first);
  const std::string second_name = name_in(directory, second);
  if (refuse_exchange_) return not_supported;
  const auto first_entry = entries_.find(first_name);
  const auto second_entry = entries_.find(second_name);
  if (first_entry == entries_.end() || second_entry == entries_.end()) return file_not_found;
  // Swaps the entries under two names that both stay, so neither is missing at any moment.
  std::swap(first_entry->second, second_entry->second);
  durability_steps_.push_back("exchange_at " + first_name + " " + second_name);
  return ok;
}

int MemoryHost::sync_directory_at(Handle directory) {
  const std::string& name = directory_name(directory);
  make_names_durable(name);
  durability_steps_.push_back("sync_directory_at " + shown_directory(name));
  return ok;
}

int MemoryHost::sync_files_at(std::span<const FileAt> files) {
  std::vector<std::shared_ptr<StoredEntry>> synced;
  // Looks up the whole list before making anything durable: one missing file leaves the others
  // unsynced and no step recorded.
  for (const FileAt& file : files) {
    synced.push_back(followed(name_in(file.directory, file.name)));
    if (synced.back() == nullptr) return file_not_found;
  }
  for (const auto& entry : synced) make_bytes_durable(*entry);
  durability_steps_.push_back("sync_files_at " + std::to_string(files.size()));
  return ok;
}

bool MemoryHost::is_directory(const std::string& name) const {
  const auto found = entries_.find(name);
  if (found != entries_.end()) return found->second->is_directory;
  const std::string prefix = prefix_of_directory(name);
  // Names are sorted, so one look is enough: if anything lies in "d", the first name not before
  // "d/" begins with "d/".
  const auto next = entries_.lower_bound(prefix);
  return next != entries_.end() && next->first.starts_with(prefix);
}

EntryKind MemoryHost::kind_listed(const std::string& name) const {
  const StoredEntry& entry = stored(name);
  if (!entry.link_target) return entry.is_directory ? EntryKind::directory : EntryKind::file;
  const std::optional<std::string> target = followed_name(name);
  if (!target) return EntryKind::other;
  if (is_directory(*target)) return EntryKind::link_to_directory;
  return has(*target) ? EntryKind::link_to_file : EntryKind::other;
}

int MemoryHost::list_entries(Handle directory, std::vector<DirectoryEntry>& entries) {
  entries.clear();
  const std::string& listed = directory_name(directory);
  const std::string prefix = prefix_of_directory(listed);
  if (!prefix.empty() && !is_directory(listed)) return path_not_found;  // its last name removed
  for (auto at = entries_.lower_bound(prefix);
       at != entries_.end() && at->first.starts_with(prefix); ++at) {
    // Listing "d", the name "d/sub/c" leaves "sub/c", which is listed as the directory "sub";
    // "d/a" leaves "a", whose own entry gives its kind.
    const std::string rest = at->first.substr(prefix.size());
    const std::size_t slash = rest.find('/');
    const std::string name = rest.substr(0, slash);
    if (name.empty() || (!entries.empty() && entries.back().name == name)) continue;
    const EntryKind kind =
        slash != std::string::npos ? EntryKind::directory : kind_listed(at->first);
    entries.push_back({name, kind, name.front() == '.'});
  }
  return ok;
}

int MemoryHost::kind_of(std::string_view path, EntryKind& kind) {
  const std::optional<std::string> name = followed_name(std::string(path));
  if (!name) return path_not_found;
  // Asked first, since a directory that is only implied has no entry of its own.
  if (is_directory(*name)) {
    kind = EntryKind::directory;
    return ok;
  }
  if (!has(*name)) return file_not_found;
  kind = EntryKind::file;
  return ok;
}

int MemoryHost::resolve_links(std::string_view path, std::string& target) {
  if (!has(std::string(path))) return file_not_found;
  const std::optional<std::string> name = followed_name(std::string(path));
  if (!name) return path_not_found;
  if (!has(*name)) return file_not_found;
  // Set only on success; a path that is no link gives itself.
  target = *name;
  return ok;
}

int MemoryHost::may_follow_links(std::string_view path, bool& may) {
  may = true;
  std::string at(path);
  const auto link_at = [&] {
    const auto found = entries_.find(at);
    return found != entries_.end() && found->second->link_target ? found->second : nullptr;
  };
  if (!link_at()) return ok;  // no link, or a directory that holds something
  const std::optional<std::string> target_name = followed_name(at);
  if (!target_name) return file_not_found;
  // What the links lead to: a file, or a directory put or implied (owned by the first user).
  const auto target = entries_.find(*target_name);
  const int target_owner = target == entries_.end() ? 0 : target->second->owner;
  // Each link of the chain must belong to the user or to the target's owner. For user 5 and a
  // target of user 0, a link of user 7 gives false. The walk ends because followed_name has
  // already reached the end of this chain.
  while (const std::shared_ptr<StoredEntry> link = link_at()) {
    if (link->owner != user_ && link->owner != target_owner) may = false;
    at = *link->link_target;
  }
  return ok;
}

int MemoryHost::current_directory(std::string& path) {
  path = "/memory";  // a fixed folder, which holds nothing unless a test puts it there
  return ok;
}

int MemoryHost::read_standard_input(std::string& bytes) {
  // Appends only what read_standard_input_some has not yet handed out.
  bytes.append(input_, input_read_);
  input_.clear();
  input_read_ = 0;
  return ok;
}

int MemoryHost::read_standard_input_some(std::span<char> into, std::size_t& got) {
  got = std::min({into.size(), input_.size() - input_read_, input_piece_});
  std::copy_n(input_.data() + input_read_, got, into.data());
  input_read_ += got;
  // Emptied with the last piece, so the next call gives 0 bytes, the end of input, and later input
  // is read from its start.
  if (input_read_ == input_.size()) {
    input_.clear();
    input_read_ = 0;
  }
  return ok;
}

int MemoryHost::write_standard_output(std::string_view bytes) {
  if (output_error_ != ok) return output_error_;
  console_ += bytes;
  return ok;
}

}  // namespace velt
