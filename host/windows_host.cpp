#include "host/windows_host.h"

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <string>
#include <utility>

namespace velt {
namespace {

constexpr Handle first_handle = 5;

int last_error() { return static_cast<int>(GetLastError()); }

bool has_wildcard(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

int identity_from(HANDLE file, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(file, &information)) return last_error();
  identity = FileIdentity{};
  identity.device = information.dwVolumeSerialNumber;
  identity.file = std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow;
  identity.size = std::uint64_t{information.nFileSizeHigh} << 32 | information.nFileSizeLow;
  identity.modified_ns =
      static_cast<std::int64_t>(std::uint64_t{information.ftLastWriteTime.dwHighDateTime} << 32 |
                                information.ftLastWriteTime.dwLowDateTime);
  identity.links = information.nNumberOfLinks;
  identity.regular = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                     GetFileType(file) == FILE_TYPE_DISK;
  identity.writable = (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
  return ok;
}

/// Opens what `path` leads to, links followed, only to look at it: a directory too.
HANDLE open_to_look_at(const std::string& path) {
  return CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::string unpredictable_letters(std::size_t count) {
  static constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;  // the system's random source (rand_s)
  std::string letters;
  for (std::size_t i = 0; i < count; ++i) letters += alphabet[device() % alphabet.size()];
  return letters;
}

/// A path as GetFinalPathNameByHandle gives it, without the prefix of its long form.
std::string without_long_prefix(std::string path) {
  if (path.starts_with("\\\\?\\UNC\\")) return "\\\\" + path.substr(8);
  if (path.starts_with("\\\\?\\")) return path.substr(4);
  return path;
}

/// Whether the standard stream `standard_handle` is a terminal.
bool is_terminal(DWORD standard_handle) {
  const HANDLE stream = GetStdHandle(standard_handle);
  return stream != nullptr && stream != INVALID_HANDLE_VALUE &&
         GetFileType(stream) == FILE_TYPE_CHAR;
}

/// Where a host's number `handle` stands in its table of `count` open files.
bool slot_of(Handle handle, std::size_t count, std::size_t& slot) {
  if (handle < first_handle) return false;
  slot = static_cast<std::size_t>(handle - first_handle);
  return slot < count;
}

void write_all_to(DWORD standard_handle, std::string_view bytes) {
  const HANDLE output = GetStdHandle(standard_handle);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return;
  while (!bytes.empty()) {
    DWORD count = 0;
    if (!WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &count, nullptr) ||
        count == 0) {
      return;  // dropped: the screen never refuses a character
    }
    bytes.remove_prefix(count);
  }
}

// Directories by handle. Windows has no openat: an open directory is its full path, with the
// links on the way resolved, and a HANDLE held on it to list it without delete sharing. Only
// an access to the data counts in the sharing checks; with it, no one can rename or remove the
// directory (nor swap it for a link) while it is open, and NTFS renames no directory above it
// either, with something open below. The path so keeps leading to the directory opened.

/// Apart from the numbers of files, so that one never passes for the other.
constexpr Handle first_directory = 1 << 24;

struct OpenDirectory {
  std::wstring path;     ///< in the "\\?\" form where the system gives it: taken literally
  HANDLE pin = nullptr;  ///< nullptr for a free slot
};

/// The directories open in the process: every host, on every thread, shares their numbers.
class DirectoryTable {
 public:
  Handle enter(std::wstring path, HANDLE pin) {
    const std::lock_guard lock(mutex_);
    std::size_t slot = slots_.size();
    if (free_.empty()) {
      slots_.emplace_back();
    } else {
      slot = free_.back();
      free_.pop_back();
    }
    slots_[slot] = {std::move(path), pin};
    return first_directory + static_cast<Handle>(slot);
  }

  /// A copy of the path, which stays valid whatever other threads open or close meanwhile.
  bool path_of(Handle directory, std::wstring& path) {
    const std::lock_guard lock(mutex_);
    const OpenDirectory* open = find(directory);
    if (open == nullptr) return false;
    path = open->path;
    return true;
  }

  /// Frees the slot and gives back what it held; nullptr for no open directory.
  HANDLE remove(Handle directory) {
    const std::lock_guard lock(mutex_);
    OpenDirectory* open = find(directory);
    if (open == nullptr) return nullptr;
    const HANDLE pin = open->pin;
    *open = OpenDirectory{};
    free_.push_back(static_cast<std::size_t>(directory - first_directory));
    return pin;
  }

 private:
  OpenDirectory* find(Handle directory) {
    if (directory < first_directory) return nullptr;
    const auto slot = static_cast<std::size_t>(directory - first_directory);
    if (slot >= slots_.size() || slots_[slot].pin == nullptr) return nullptr;
    return &slots_[slot];
  }

  std::mutex mutex_;
  std::vector<OpenDirectory> slots_;
  std::vector<std::size_t> free_;
};

DirectoryTable& directories() {
  static DirectoryTable table;
  return table;
}

/// `text`, in the ANSI code page as every name this host takes or gives, in UTF-16.
int to_wide(std::string_view text, std::wstring& wide) {
  wide.clear();
  if (text.empty()) return ok;
  const int size = static_cast<int>(text.size());
  const int length =
      MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length == 0) return last_error();
  wide.resize(static_cast<std::size_t>(length));
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length) ==
      0) {
    return last_error();
  }
  return ok;
}

/// `wide` in the ANSI code page. A character that it lacks becomes "?", which no name holds,
/// never a look-alike that could name another file.
std::string from_wide(std::wstring_view wide) {
  if (wide.empty()) return {};
  const DWORD flags = GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;  // UTF-8 takes no flags
  const int size = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(CP_ACP, flags, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) {
    WideCharToMultiByte(CP_ACP, flags, wide.data(), size, text.data(), length, nullptr, nullptr);
  }
  return text;
}

/// A name of an entry of a directory: no separator, which would lead into another directory,
/// and no ":", which would lead into a stream of the file.
bool is_entry_name(std::wstring_view name) {
  return !name.empty() && name != L"." && name != L".." &&
         name.find_first_of(L"\\/:") == std::wstring_view::npos &&
         name.find(L'\0') == std::wstring_view::npos;
}

std::wstring joined(std::wstring_view directory, std::wstring_view name) {
  std::wstring path(directory);
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  path += name;
  return path;
}

/// The path of the entry `name` of the open `directory`.
int path_at(Handle directory, std::string_view name, std::wstring& path) {
  std::wstring directory_path;
  if (!directories().path_of(directory, directory_path)) return invalid_handle;
  std::wstring entry;
  if (const int error = to_wide(name, entry); error != ok) return error;
  if (!is_entry_name(entry)) return ERROR_INVALID_NAME;
  path = joined(directory_path, entry);
  return ok;
}

/// Opens a directory to hold it in place (see above); `flags` may keep a link from being
/// followed.
HANDLE open_to_hold(const std::wstring& path, DWORD flags) {
  return CreateFileW(path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

/// Opens what `path` names only to look at it, a directory too; with
/// FILE_FLAG_OPEN_REPARSE_POINT in `flags`, the entry itself rather than what a link leads to.
HANDLE open_to_look_at(const std::wstring& path, DWORD flags) {
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

/// Opens `path` for reading. No other program may open the file while the run has it, but it may
/// be renamed over: the result takes its place while it is still open.
HANDLE open_for_reading(const std::wstring& path, DWORD flags) {
  return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_SEQUENTIAL_SCAN | flags, nullptr);
}

int tag_information(HANDLE file, FILE_ATTRIBUTE_TAG_INFO& information) {
  return GetFileInformationByHandleEx(file, FileAttributeTagInfo, &information, sizeof information)
             ? ok
             : last_error();
}

/// A symbolic link, a junction, or another reparse point that stands for a name elsewhere.
/// The others (a file kept in the cloud, deduplicated, or compressed by the system) are the
/// file itself, which a filter of the system reads.
bool is_link(DWORD attributes, DWORD tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(tag) != 0;
}

bool is_link(const FILE_ATTRIBUTE_TAG_INFO& information) {
  return is_link(information.FileAttributes, information.ReparseTag);
}

/// The attributes and reparse tag of the entry `path` itself.
int look_at_entry(const std::wstring& path, FILE_ATTRIBUTE_TAG_INFO& information) {
  const HANDLE entry = open_to_look_at(path, FILE_FLAG_OPEN_REPARSE_POINT);
  if (entry == INVALID_HANDLE_VALUE) return last_error();
  const int result = tag_information(entry, information);
  CloseHandle(entry);
  return result;
}

/// Removes the entry `path`, a link itself and never what it leads to: a link to a directory
/// is removed as a directory is. A read-only file is refused (5).
int remove_entry(const std::wstring& path) {
  FILE_ATTRIBUTE_TAG_INFO information;
  if (const int error = look_at_entry(path, information); error != ok) return error;
  if (is_link(information) && (information.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return RemoveDirectoryW(path.c_str()) ? ok : last_error();
  }
  return DeleteFileW(path.c_str()) ? ok : last_error();
}

/// The path the system gives for the directory open on `pin`, every link on the way resolved:
/// by its drive, or where it has none, by its volume's name; some network file systems give
/// only the name opened. `given` where the system gives none.
std::wstring final_path_of(HANDLE pin, const std::wstring& given) {
  for (const DWORD form :
       {FILE_NAME_NORMALIZED | VOLUME_NAME_DOS, FILE_NAME_NORMALIZED | VOLUME_NAME_GUID,
        FILE_NAME_OPENED | VOLUME_NAME_DOS}) {
    std::wstring path(MAX_PATH, L'\0');
    DWORD length =
        GetFinalPathNameByHandleW(pin, path.data(), static_cast<DWORD>(path.size()), form);
    if (length >= path.size()) {  // too short: the length needed, with the closing NUL
      path.resize(length);
      length = GetFinalPathNameByHandleW(pin, path.data(), static_cast<DWORD>(path.size()), form);
    }
    if (length != 0 && length < path.size()) {
      path.resize(length);
      return path;
    }
  }
  const DWORD length = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
  std::wstring path(length, L'\0');
  if (length == 0 || GetFullPathNameW(given.c_str(), length, path.data(), nullptr) >= length) {
    return given;
  }
  path.resize(path.find(L'\0'));
  return path;
}

/// What an entry found in `directory` is. A link to a file is what it leads to, looked at.
EntryKind kind_of_entry(std::wstring_view directory, const WIN32_FIND_DATAW& found) {
  const DWORD attributes = found.dwFileAttributes;
  const DWORD tag = found.dwReserved0;  // the reparse tag, for a reparse point
  if (is_link(attributes, tag)) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::link_to_directory;
    const HANDLE target = open_to_look_at(joined(directory, found.cFileName), 0);
    if (target == INVALID_HANDLE_VALUE) return EntryKind::other;  // it leads nowhere
    BY_HANDLE_FILE_INFORMATION information;
    const bool known = GetFileInformationByHandle(target, &information);
    const DWORD type = GetFileType(target);
    CloseHandle(target);
    if (!known || type != FILE_TYPE_DISK) return EntryKind::other;
    return (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
               ? EntryKind::link_to_directory
               : EntryKind::link_to_file;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && tag == IO_REPARSE_TAG_AF_UNIX) {
    return EntryKind::other;  // a socket
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::directory;
  return (attributes & FILE_ATTRIBUTE_DEVICE) != 0 ? EntryKind::other : EntryKind::file;
}

/// Flushes and closes `file`, which was opened for writing.
int flush_and_close(HANDLE file) {
  if (file == INVALID_HANDLE_VALUE) return last_error();
  const bool flushed = FlushFileBuffers(file);
  const int error = last_error();
  CloseHandle(file);
  return flushed ? ok : error;
}

}  // namespace

WindowsHost::WindowsHost() : console_is_terminal_(is_terminal(STD_OUTPUT_HANDLE)) {
  // The console glyphs for control bytes are written in UTF-8, as on every other host.
  if (console_is_terminal_) SetConsoleOutputCP(CP_UTF8);
}

std::size_t WindowsHost::allow_all_open_files() { return std::size_t{1} << 16; }

void WindowsHost::keep_freed_memory() {}

std::string WindowsHost::command_line_after_program(int, const char* const*) {
  std::string_view line = GetCommandLineA();
  // The program name: quoted, or up to the first blank or tab.
  if (!line.empty() && line.front() == '"') {
    const std::size_t closing = line.find('"', 1);
    line.remove_prefix(closing == std::string_view::npos ? line.size() : closing + 1);
  } else {
    const std::size_t blank = line.find_first_of(" \t");
    line.remove_prefix(blank == std::string_view::npos ? line.size() : blank);
  }
  return std::string(line);
}

// FindFirstFileA matches the short 8.3 name of an entry as well as its own: a listing could
// match no name that it misses, so its answer is always the one.
bool WindowsHost::find_dos_name(std::string_view dos_name, HostName& name) {
  name.path = std::string(dos_name);
  name.found = false;
  if (name.path.empty() || has_wildcard(name.path)) return true;
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA(name.path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return true;  // not there: the name as given
  FindClose(search);
  // The entry's own letter case, so that the result keeps the source's name.
  const std::size_t separator = name.path.find_last_of("\\/:");
  name.path =
      name.path.substr(0, separator == std::string::npos ? 0 : separator + 1) + found.cFileName;
  name.found = true;
  return true;
}

// The table of open files is shared by every thread. A call on a handle holds its slot while it
// uses the system's handle: `let_go_of`, on another thread, waits for the call to end rather
// than close the handle under it, after which the system could give its value to another file
// that the call would then read or write.
class WindowsHost::InUse {
 public:
  InUse(WindowsHost& host, Handle handle) : host_(host) {
    const std::lock_guard lock(host_.open_mutex_);
    std::size_t slot = 0;
    if (!slot_of(handle, host_.open_.size(), slot) || host_.open_[slot].system == nullptr) return;
    ++host_.open_[slot].uses;
    slot_ = slot;
    system_ = host_.open_[slot].system;
  }
  ~InUse() {
    if (system_ == nullptr) return;
    const std::lock_guard lock(host_.open_mutex_);
    if (--host_.open_[slot_].uses == 0) host_.released_.notify_all();
  }
  InUse(const InUse&) = delete;
  InUse& operator=(const InUse&) = delete;

  /// nullptr for no open file; INVALID_HANDLE_VALUE for one let go before a rename over it.
  HANDLE get() const { return system_; }

 private:
  WindowsHost& host_;
  std::size_t slot_ = 0;
  HANDLE system_ = nullptr;
};

Handle WindowsHost::enter(SystemHandle system_handle) {
  const std::lock_guard lock(open_mutex_);
  for (std::size_t i = 0; i < open_.size(); ++i) {
    if (open_[i].system == nullptr) {  // free, and so used by no call
      open_[i].system = system_handle;
      return static_cast<Handle>(i) + first_handle;
    }
  }
  open_.push_back({system_handle, 0});
  return static_cast<Handle>(open_.size() - 1) + first_handle;
}

int WindowsHost::lock(Handle handle) {
  // The share mode of the open holds the file for this run already.
  const InUse file(*this, handle);
  return file.get() == nullptr ? invalid_handle : ok;
}

int WindowsHost::identify(Handle handle, FileIdentity& identity) {
  const InUse file(*this, handle);
  if (file.get() == nullptr) return invalid_handle;
  return identity_from(file.get(), identity);
}

int WindowsHost::read(Handle handle, std::span<char> into, std::size_t& got) {
  got = 0;
  const InUse file(*this, handle);
  if (file.get() == nullptr) return invalid_handle;
  DWORD count = 0;
  if (!ReadFile(file.get(), into.data(), static_cast<DWORD>(into.size()), &count, nullptr)) {
    return last_error();
  }
  got = count;
  return ok;
}

int WindowsHost::write(Handle handle, std::span<const char> data) {
  const InUse file(*this, handle);
  if (file.get() == nullptr) return invalid_handle;
  while (!data.empty()) {
    DWORD count = 0;
    if (!WriteFile(file.get(), data.data(), static_cast<DWORD>(data.size()), &count, nullptr)) {
      return last_error();
    }
    if (count == 0) return disk_full;  // nothing stored
    data = data.subspan(count);
  }
  return ok;
}

int WindowsHost::sync(Handle handle) {
  const InUse file(*this, handle);
  if (file.get() == nullptr) return invalid_handle;
  return FlushFileBuffers(file.get()) ? ok : last_error();
}

int WindowsHost::close(Handle handle) {
  SystemHandle file = nullptr;
  {
    std::unique_lock lock(open_mutex_);
    std::size_t slot = 0;
    if (!slot_of(handle, open_.size(), slot)) return invalid_handle;
    // A call that another thread still makes on it ends first, so that no slot is given to a
    // new file while a call counts on it.
    released_.wait(lock, [&] { return open_[slot].uses == 0; });
    file = open_[slot].system;
    open_[slot].system = nullptr;
  }
  if (file == nullptr) return invalid_handle;
  if (file == INVALID_HANDLE_VALUE) return ok;  // let go before a rename over it
  return CloseHandle(file) ? ok : last_error();
}

void WindowsHost::let_go_of(const FileIdentity& target) {
  std::unique_lock lock(open_mutex_);
  for (std::size_t i = 0; i < open_.size();) {
    const SystemHandle held = open_[i].system;
    FileIdentity identity;
    if (held == nullptr || held == INVALID_HANDLE_VALUE || identity_from(held, identity) != ok ||
        !identity.same_file(target)) {
      ++i;
      continue;
    }
    if (open_[i].uses > 0) {
      // A call on another thread is using it: closed once the call is over. The slot is looked
      // at afresh then, as it may have been closed and given to another file meanwhile.
      released_.wait(lock, [&] { return open_[i].uses == 0; });
      continue;
    }
    CloseHandle(held);
    open_[i].system = INVALID_HANDLE_VALUE;
    ++i;
  }
}

int WindowsHost::open_directory(std::string_view path, Handle& directory) {
  std::wstring name;
  if (const int error = to_wide(path.empty() ? "." : path, name); error != ok) return error;
  const HANDLE pin = open_to_hold(name, 0);
  if (pin == INVALID_HANDLE_VALUE) return last_error();
  FILE_ATTRIBUTE_TAG_INFO information;
  const int looked = tag_information(pin, information);
  if (looked != ok || GetFileType(pin) != FILE_TYPE_DISK ||
      (information.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    CloseHandle(pin);
    return looked != ok ? looked : path_not_found;
  }
  // The path with the links on the way resolved: the names below it cannot change now.
  directory = directories().enter(final_path_of(pin, name), pin);
  return ok;
}

int WindowsHost::open_subdirectory(Handle directory, std::string_view name, Handle& subdirectory) {
  std::wstring path;
  if (const int error = path_at(directory, name, path); error != ok) return error;
  const HANDLE pin = open_to_hold(path, FILE_FLAG_OPEN_REPARSE_POINT);
  if (pin == INVALID_HANDLE_VALUE) return last_error();
  FILE_ATTRIBUTE_TAG_INFO information;
  const int looked = tag_information(pin, information);
  if (looked != ok || is_link(information) ||
      (information.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    CloseHandle(pin);
    return looked != ok ? looked : path_not_found;
  }
  subdirectory = directories().enter(std::move(path), pin);
  return ok;
}

int WindowsHost::close_directory(Handle directory) {
  const HANDLE pin = directories().remove(directory);
  if (pin == nullptr) return invalid_handle;
  return CloseHandle(pin) ? ok : last_error();
}

int WindowsHost::list_entries(Handle directory, std::vector<DirectoryEntry>& entries) {
  entries.clear();
  std::wstring path;
  if (!directories().path_of(directory, path)) return invalid_handle;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileExW(joined(path, L"*").c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return last_error();
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const bool hidden =
        name.front() == L'.' ||
        (found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
    entries.push_back({from_wide(name), kind_of_entry(path, found), hidden});
  } while (FindNextFileW(search, &found));
  const int error = last_error();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) {
    entries.clear();
    return error;
  }
  return ok;
}

int WindowsHost::open_read_at(Handle directory, std::string_view name, Links links,
                              Handle& handle) {
  std::wstring path;
  if (const int error = path_at(directory, name, path); error != ok) return error;
  if (links == Links::followed) {
    const HANDLE file = open_for_reading(path, 0);
    if (file == INVALID_HANDLE_VALUE) return last_error();
    if (GetFileType(file) != FILE_TYPE_DISK) {
      CloseHandle(file);
      return access_denied;
    }
    handle = enter(file);
    return ok;
  }
  // The entry itself, a link too.
  HANDLE file = open_for_reading(path, FILE_FLAG_OPEN_REPARSE_POINT);
  if (file == INVALID_HANDLE_VALUE) {
    // A directory does not open so, nor, while it is held open, does a link to one: which one
    // it is decides the error.
    const int error = last_error();
    FILE_ATTRIBUTE_TAG_INFO information;
    if ((error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) &&
        look_at_entry(path, information) == ok) {
      if (is_link(information)) return path_not_found;
      if ((information.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return access_denied;
    }
    return error;
  }
  FILE_ATTRIBUTE_TAG_INFO information;
  FileIdentity entry;
  int result = tag_information(file, information);
  if (result == ok) result = identity_from(file, entry);
  if (result == ok && is_link(information)) result = path_not_found;
  if (result == ok && GetFileType(file) != FILE_TYPE_DISK) result = access_denied;
  if (result != ok) {
    CloseHandle(file);
    return result;
  }
  if ((information.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // A file that a filter keeps (in the cloud, deduplicated, compressed) reads as its
    // contents only when opened through the filter: opened again so, and kept only while the
    // name still leads to the same file. Otherwise a link may have taken its place.
    CloseHandle(file);
    file = open_for_reading(path, 0);
    if (file == INVALID_HANDLE_VALUE) return last_error();
    FileIdentity opened;
    if (identity_from(file, opened) != ok || !opened.same_file(entry)) {
      CloseHandle(file);
      return path_not_found;
    }
  }
  handle = enter(file);
  return ok;
}

int WindowsHost::identify_at(Handle directory, std::string_view name, Links links,
                             FileIdentity& identity) {
  std::wstring path;
  if (const int error = path_at(directory, name, path); error != ok) return error;
  const HANDLE file =
      open_to_look_at(path, links == Links::followed ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  if (file == INVALID_HANDLE_VALUE) return last_error();
  const int result = identity_from(file, identity);
  CloseHandle(file);
  return result;
}

int WindowsHost::may_replace_at(Handle directory, std::string_view name) {
  std::wstring path;
  if (const int error = path_at(directory, name, path); error != ok) return error;
  const HANDLE file = open_to_look_at(path, 0);
  if (file == INVALID_HANDLE_VALUE) return last_error();
  BY_HANDLE_FILE_INFORMATION information;
  const bool known = GetFileInformationByHandle(file, &information);
  const int error = last_error();
  CloseHandle(file);
  if (!known) return error;
  return (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? access_denied : ok;
}

// A new file takes its access list from the directory it is made in, as every file saved there
// does, rather than one for this user alone: `give_attributes` puts none of the old file's in
// its place.
int WindowsHost::create_at(Handle directory, std::string_view name, Handle& handle) {
  std::wstring path;
  if (const int error = path_at(directory, name, path); error != ok) return error;
  // The old entry goes first (a link itself, never what it leads to), so that the new file is
  // made afresh: nothing else that shares the old one is ever written through.
  if (const int error = remove_entry(path); error != ok && error != file_not_found) return error;
  // Never through a link that took the name meanwhile: CREATE_NEW fails on any entry.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return last_error();
  handle = enter(file);
  return ok;
}

int WindowsHost::create_temporary_at(Handle directory, std::string_view beside, std::string& name,
                                     Handle& handle) {
  std::wstring directory_path;
  if (!directories().path_of(directory, directory_path)) return invalid_handle;
  std::wstring kept;
  if (const int error = to_wide(beside, kept); error != ok) return error;
  if (!is_entry_name(kept)) return ERROR_INVALID_NAME;
  // Short enough for the letters after it within the 255 characters of a name; never half of a
  // surrogate pair.
  constexpr std::size_t longest_kept = 200;
  if (kept.size() > longest_kept) {
    kept.resize(longest_kept);
    if (kept.back() >= 0xD800 && kept.back() <= 0xDBFF) kept.pop_back();
  }
  constexpr int attempts = 100;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    const std::string letters = unpredictable_letters(12);
    const std::wstring candidate =
        L"." + kept + L"." + std::wstring(letters.begin(), letters.end());
    const HANDLE file =
        CreateFileW(joined(directory_path, candidate).c_str(), GENERIC_WRITE, 0, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const int error = last_error();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      return error;
    }
    name = from_wide(candidate);
    handle = enter(file);
    return ok;
  }
  return access_denied;  // every name tried was taken: someone is making them on purpose
}

// What Windows can give a new file of what another has: its read-only attribute, which stands
// for the permission bits (no write bit at all), and its hidden, system and not-indexed ones.
// There is no POSIX owner or group to give: the new file belongs to this user, as every file it
// saves. Its access list is the one it inherited from its directory, not the old file's own
// entries, and its alternate data streams are not carried over.
int WindowsHost::give_attributes(Handle from, Handle to, unsigned added_permissions) {
  const InUse source(*this, from);
  const InUse copy(*this, to);
  if (source.get() == nullptr || copy.get() == nullptr) return invalid_handle;
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(source.get(), &information)) return last_error();
  constexpr DWORD kept =
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  // Archive, as for every file written since the last backup.
  DWORD attributes = FILE_ATTRIBUTE_ARCHIVE | (information.dwFileAttributes & kept);
  constexpr unsigned write_permissions = 0222;
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 &&
      (added_permissions & write_permissions) == 0) {
    attributes |= FILE_ATTRIBUTE_READONLY;  // the handle open on it may still write it
  }
  FILE_BASIC_INFO basic{};  // times of 0 are left as they are
  basic.FileAttributes = attributes;
  return SetFileInformationByHandle(copy.get(), FileBasicInfo, &basic, sizeof basic) ? ok
                                                                                     : last_error();
}

int WindowsHost::remove_at(Handle directory, std::string_view name) {
  std::wstring path;
  if (const int error = path_at(directory, name, path); error != ok) return error;
  return remove_entry(path);
}

int WindowsHost::rename_at(Handle directory, std::string_view from, std::string_view to) {
  std::wstring old_path;
  std::wstring new_path;
  if (const int error = path_at(directory, from, old_path); error != ok) return error;
  if (const int error = path_at(directory, to, new_path); error != ok) return error;
  // Not every file system lets a file that is open be renamed over, shared for deletion or not:
  // a file of `to` that this host holds, on any thread, is let go first (under the table's
  // lock), and its close finds nothing to do.
  const HANDLE target = open_to_look_at(new_path, FILE_FLAG_OPEN_REPARSE_POINT);
  if (target != INVALID_HANDLE_VALUE) {
    FileIdentity identity;
    const int looked = identity_from(target, identity);
    CloseHandle(target);
    if (looked == ok) let_go_of(identity);
  }
  // Without write-through: `sync_directory_at` is the step that makes the name durable.
  return MoveFileExW(old_path.c_str(), new_path.c_str(), MOVEFILE_REPLACE_EXISTING) ? ok
                                                                                    : last_error();
}

// Windows has no step that swaps two names: the caller renames one after the other instead.
int WindowsHost::exchange_at(Handle, std::string_view, std::string_view) { return not_supported; }

// Windows offers an ordinary user no flush of a directory's entries: the file system's own
// journal makes the names durable in its time.
int WindowsHost::sync_directory_at(Handle directory) {
  std::wstring path;
  return directories().path_of(directory, path) ? ok : invalid_handle;
}

int WindowsHost::sync_files_at(std::span<const FileAt> files) {
  // Windows has no sync of a whole volume for an ordinary user: each file is flushed, the file
  // itself, never what a link leads to.
  for (const FileAt& file : files) {
    std::wstring path;
    if (const int error = path_at(file.directory, file.name, path); error != ok) return error;
    const HANDLE opened = CreateFileW(
        path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (const int error = flush_and_close(opened); error != ok) return error;
  }
  return ok;
}

int WindowsHost::kind_of(std::string_view path, EntryKind& kind) {
  const HANDLE file = open_to_look_at(std::string(path));
  if (file == INVALID_HANDLE_VALUE) return last_error();
  BY_HANDLE_FILE_INFORMATION information;
  const bool known = GetFileInformationByHandle(file, &information);
  const DWORD type = GetFileType(file);
  CloseHandle(file);
  if (!known || type != FILE_TYPE_DISK) {
    kind = EntryKind::other;
  } else {
    kind = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::directory
                                                                          : EntryKind::file;
  }
  return ok;
}

int WindowsHost::resolve_links(std::string_view path, std::string& target) {
  const std::string name(path);
  const DWORD attributes = GetFileAttributesA(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_error();
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    target = name;
    return ok;
  }
  const HANDLE file = open_to_look_at(name);
  if (file == INVALID_HANDLE_VALUE) return last_error();
  char final_path[MAX_PATH * 4];
  const DWORD length = GetFinalPathNameByHandleA(file, final_path, sizeof final_path, 0);
  const int error = last_error();
  CloseHandle(file);
  if (length == 0 || length >= sizeof final_path) return length == 0 ? error : path_not_found;
  target = without_long_prefix(std::string(final_path, length));
  return ok;
}

int WindowsHost::may_follow_links(std::string_view path, bool& may) {
  // No owner rule for links here: making one takes a privilege or developer mode.
  (void)path;
  may = true;
  return ok;
}

int WindowsHost::current_directory(std::string& path) {
  const DWORD needed = GetCurrentDirectoryA(0, nullptr);
  if (needed == 0) return last_error();
  std::string folder(needed, '\0');
  const DWORD length = GetCurrentDirectoryA(needed, folder.data());
  if (length == 0) return last_error();
  if (length >= needed) return path_not_found;  // changed between the two calls
  folder.resize(length);
  path = std::move(folder);
  return ok;
}

int WindowsHost::read_standard_input(std::string& bytes) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return ok;  // none: nothing to read
  constexpr DWORD piece = 256 * 1024;
  while (true) {
    const std::size_t had = bytes.size();
    bytes.resize(had + piece);
    DWORD count = 0;
    const bool done = ReadFile(input, bytes.data() + had, piece, &count, nullptr);
    const int error = last_error();
    bytes.resize(had + count);
    if (!done) return error == ERROR_BROKEN_PIPE ? ok : error;  // a pipe's writer has closed it
    if (count == 0) return ok;
  }
}

int WindowsHost::read_standard_input_some(std::span<char> into, std::size_t& got) {
  got = 0;
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return ok;  // none: at its end
  DWORD count = 0;
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(into.size(), 1 << 30));
  if (!ReadFile(input, into.data(), wanted, &count, nullptr)) {
    const int error = last_error();
    return error == ERROR_BROKEN_PIPE ? ok : error;  // a pipe's writer has closed it
  }
  got = count;
  return ok;
}

int WindowsHost::write_standard_output(std::string_view bytes) {
  output_error_ = ok;
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return refuse_output(invalid_handle);
  while (!bytes.empty()) {
    DWORD count = 0;
    if (!WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &count, nullptr)) {
      return refuse_output(last_error());
    }
    if (count == 0) return refuse_output(disk_full);
    bytes.remove_prefix(count);
  }
  return ok;
}

int WindowsHost::refuse_output(int error) {
  // A pipe whose reader has closed it says "no data" to the writer.
  if (error == ERROR_NO_DATA) error = ERROR_BROKEN_PIPE;
  output_error_ = error;
  return error;
}

namespace {

/// The system's sentence for `error`, without the full stop and line end that a message has of
/// its own.
std::string system_words(int error) {
  char words[256] = {};
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(error), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), words,
                     sizeof words, nullptr);
  std::string text(words, length);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) {
    text.pop_back();
  }
  return text;
}

}  // namespace

std::string WindowsHost::standard_output_failure() {
  return output_error_ == ok ? std::string() : system_words(output_error_);
}

std::string WindowsHost::failure_text(int error) {
  // The host's numbers are the system's own, but for the tool's.
  if (error == ok || error >= too_many_open_files) return {};
  return system_words(error);
}

void WindowsHost::write_console(std::string_view bytes) { write_all_to(STD_OUTPUT_HANDLE, bytes); }

void WindowsHost::write_diagnostic(std::string_view text) { write_all_to(STD_ERROR_HANDLE, text); }

bool WindowsHost::console_is_terminal() { return console_is_terminal_; }

bool WindowsHost::diagnostics_are_terminal() { return is_terminal(STD_ERROR_HANDLE); }

bool WindowsHost::standard_input_is_terminal() {
  // The NUL device is a character device too, but no console: only a console has a mode.
  DWORD mode = 0;
  return is_terminal(STD_INPUT_HANDLE) &&
         GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

std::uint64_t WindowsHost::milliseconds() { return GetTickCount64(); }

}  // namespace velt
