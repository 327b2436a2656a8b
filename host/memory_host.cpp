#include "host/memory_host.h"

#include <algorithm>
#include <stdexcept>

#include "host/dos_names.h"

namespace velt {

void MemoryHost::put_file(const std::string& name, std::string bytes, unsigned permissions) {
  entries_[name] = Entry{false, permissions, std::move(bytes)};
}

void MemoryHost::put_directory(const std::string& name) { entries_[name] = Entry{true, 0755, {}}; }

std::vector<std::string> MemoryHost::names() const {
  std::vector<std::string> result;
  for (const auto& [name, entry] : entries_) result.push_back(name);
  return result;
}

MemoryHost::OpenFile& MemoryHost::open_file(Handle handle) {
  const auto found = open_.find(handle);
  if (found == open_.end()) throw std::logic_error("handle used while not open");
  return found->second;
}

HostName MemoryHost::find_name(std::string_view dos_name) {
  return map_dos_name(dos_name, [this](const std::string& directory) {
    return directory.empty() ? names() : std::vector<std::string>{};
  });
}

bool MemoryHost::is_ordinary_file(std::string_view path) {
  const auto found = entries_.find(std::string(path));
  return found != entries_.end() && !found->second.is_directory && path.front() != '.';
}

int MemoryHost::open_read(std::string_view path, Handle& handle) {
  const auto found = entries_.find(std::string(path));
  if (found == entries_.end()) return 2;
  if (found->second.is_directory) return 5;
  handle = next_handle_++;
  open_[handle] = OpenFile{found->first, 0, false};
  return ok;
}

int MemoryHost::create_fresh(std::string_view path, Handle permissions_from, Handle& handle) {
  const std::string name(path);
  const auto found = entries_.find(name);
  if (found != entries_.end() && found->second.is_directory) return 5;
  unsigned permissions = 0644;
  if (permissions_from != no_handle) permissions = entry(open_file(permissions_from).name).permissions;
  entries_[name] = Entry{false, permissions | 0200, {}};
  handle = next_handle_++;
  open_[handle] = OpenFile{name, 0, true};
  return ok;
}

int MemoryHost::read(Handle handle, std::span<char> into, std::size_t& got) {
  OpenFile& file = open_file(handle);
  const std::string& bytes = contents(file.name);
  got = std::min({into.size(), read_limit_, bytes.size() - std::min(bytes.size(), file.position)});
  std::copy_n(bytes.data() + file.position, got, into.data());
  file.position += got;
  return ok;
}

int MemoryHost::write(Handle handle, std::span<const char> data) {
  OpenFile& file = open_file(handle);
  if (!file.writable) return 5;
  entries_.at(file.name).bytes.append(data.data(), data.size());
  return ok;
}

int MemoryHost::sync(Handle handle) {
  open_file(handle);
  return ok;
}

int MemoryHost::close(Handle handle) {
  open_file(handle);
  open_.erase(handle);
  return ok;
}

int MemoryHost::remove(std::string_view path) {
  const auto found = entries_.find(std::string(path));
  if (found == entries_.end()) return 2;
  if (found->second.is_directory || (found->second.permissions & 0222) == 0) return 5;
  entries_.erase(found);
  return ok;
}

int MemoryHost::rename(std::string_view from, std::string_view to) {
  const auto found = entries_.find(std::string(from));
  if (found == entries_.end()) return 2;
  if (entries_.count(std::string(to)) != 0) return 5;
  Entry moved = std::move(found->second);
  entries_.erase(found);
  entries_[std::string(to)] = std::move(moved);
  return ok;
}

}  // namespace velt
