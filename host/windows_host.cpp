#include "host/windows_host.h"

#include <windows.h>

#include <random>
#include <string>

#include "host/dos_names.h"

namespace velt {
namespace {

constexpr Handle first_handle = 5;

int last_error() { return static_cast<int>(GetLastError()); }

/// The DOS name with the blanks at the end of each part dropped, `\` between the parts.
std::string without_part_blanks(std::string_view dos_name) {
  std::string path;
  while (true) {
    const std::size_t separator = dos_name.find('\\');
    path += drop_trailing_blanks(dos_name.substr(0, separator));
    if (separator == std::string_view::npos) return path;
    path += '\\';
    dos_name.remove_prefix(separator + 1);
  }
}

bool has_wildcard(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

bool is_read_only(const std::string& name) {
  const DWORD attributes = GetFileAttributesA(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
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
  return ok;
}

/// Opens what `path` leads to, links followed, only to look at it: a directory too.
HANDLE open_to_look_at(const std::string& path) {
  return CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool is_separator(char c) { return c == '\\' || c == '/' || c == ':'; }

/// The part of `path` up to and with its last separator: what a name beside it begins with.
std::string_view directory_prefix(std::string_view path) {
  const std::size_t separator = path.find_last_of("\\/:");
  return separator == std::string_view::npos ? std::string_view{} : path.substr(0, separator + 1);
}

std::string unpredictable_letters(std::size_t count) {
  static constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;  // the system's random source (rand_s)
  std::string letters;
  for (std::size_t i = 0; i < count; ++i) letters += alphabet[device() % alphabet.size()];
  return letters;
}

EntryKind kind_from_attributes(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? EntryKind::link_to_directory
                                                            : EntryKind::directory;
  }
  return (attributes & FILE_ATTRIBUTE_DEVICE) != 0 ? EntryKind::other : EntryKind::file;
}

/// A path as GetFinalPathNameByHandle gives it, without the prefix of its long form.
std::string without_long_prefix(std::string path) {
  if (path.starts_with("\\\\?\\UNC\\")) return "\\\\" + path.substr(8);
  if (path.starts_with("\\\\?\\")) return path.substr(4);
  return path;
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

}  // namespace

WindowsHost::WindowsHost() {
  const HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
  console_is_terminal_ = console != nullptr && console != INVALID_HANDLE_VALUE &&
                         GetFileType(console) == FILE_TYPE_CHAR;
  // The console glyphs for control bytes are written in UTF-8, as on every other host.
  if (console_is_terminal_) SetConsoleOutputCP(CP_UTF8);
}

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

HostName WindowsHost::find_name(std::string_view dos_name) {
  HostName name;
  name.path = without_part_blanks(dos_name);
  if (name.path.empty() || has_wildcard(name.path)) return name;
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA(name.path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return name;
  FindClose(search);
  // The entry's own letter case, so that the result keeps the source's name.
  const std::size_t separator = name.path.find_last_of("\\/:");
  name.path =
      name.path.substr(0, separator == std::string::npos ? 0 : separator + 1) + found.cFileName;
  name.found = true;
  return name;
}

bool WindowsHost::is_ordinary_file(std::string_view path) {
  const DWORD attributes = GetFileAttributesA(std::string(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                        FILE_ATTRIBUTE_DEVICE)) == 0;
}

Handle WindowsHost::enter(SystemHandle system_handle) {
  for (std::size_t i = 0; i < open_.size(); ++i) {
    if (open_[i] == nullptr) {
      open_[i] = system_handle;
      return static_cast<Handle>(i) + first_handle;
    }
  }
  open_.push_back(system_handle);
  return static_cast<Handle>(open_.size() - 1) + first_handle;
}

WindowsHost::SystemHandle WindowsHost::system_handle_of(Handle handle) const {
  const auto index = static_cast<std::size_t>(handle - first_handle);
  if (handle < first_handle || index >= open_.size()) return nullptr;
  return open_[index];
}

int WindowsHost::open_read(std::string_view path, Handle& handle) {
  // No other program may open the file while the run has it, but it may be renamed over: the
  // result takes its place while it is still open.
  const HANDLE file = CreateFileA(std::string(path).c_str(), GENERIC_READ, FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return last_error();
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return access_denied;
  }
  handle = enter(file);
  return ok;
}

int WindowsHost::lock(Handle handle) {
  // The share mode of the open holds the file for this run already.
  return system_handle_of(handle) == nullptr ? invalid_handle : ok;
}

int WindowsHost::create_fresh(std::string_view path, Handle, Handle& handle) {
  const std::string name(path);
  if (is_read_only(name)) return access_denied;
  // The old entry goes first, so that the new file is made afresh: nothing else that shares it
  // is ever written through.
  if (GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES && !DeleteFileA(name.c_str())) {
    return last_error();
  }
  const HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return last_error();
  handle = enter(file);
  return ok;
}

// A new file takes its owner and its access list from the directory it is made in, as every
// file saved there does; there are no POSIX owners or extended attributes to carry over.
int WindowsHost::copy_owner(Handle, Handle) { return ok; }
int WindowsHost::copy_attributes(Handle, Handle) { return ok; }

int WindowsHost::identify(Handle handle, FileIdentity& identity) {
  const HANDLE file = system_handle_of(handle);
  if (file == nullptr) return invalid_handle;
  return identity_from(file, identity);
}

int WindowsHost::identify(std::string_view path, FileIdentity& identity) {
  const HANDLE file = CreateFileA(std::string(path).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return last_error();
  const int result = identity_from(file, identity);
  CloseHandle(file);
  return result;
}

int WindowsHost::may_replace(std::string_view path) {
  const std::string name(path);
  if (GetFileAttributesA(name.c_str()) == INVALID_FILE_ATTRIBUTES) return last_error();
  return is_read_only(name) ? access_denied : ok;
}

int WindowsHost::read(Handle handle, std::span<char> into, std::size_t& got) {
  got = 0;
  const HANDLE file = system_handle_of(handle);
  if (file == nullptr) return invalid_handle;
  DWORD count = 0;
  if (!ReadFile(file, into.data(), static_cast<DWORD>(into.size()), &count, nullptr)) {
    return last_error();
  }
  got = count;
  return ok;
}

int WindowsHost::write(Handle handle, std::span<const char> data) {
  const HANDLE file = system_handle_of(handle);
  if (file == nullptr) return invalid_handle;
  while (!data.empty()) {
    DWORD count = 0;
    if (!WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &count, nullptr)) {
      return last_error();
    }
    if (count == 0) return disk_full;  // nothing stored
    data = data.subspan(count);
  }
  return ok;
}

int WindowsHost::sync(Handle handle) {
  const HANDLE file = system_handle_of(handle);
  if (file == nullptr) return invalid_handle;
  return FlushFileBuffers(file) ? ok : last_error();
}

int WindowsHost::close(Handle handle) {
  const HANDLE file = system_handle_of(handle);
  if (file == nullptr) return invalid_handle;
  open_[static_cast<std::size_t>(handle - first_handle)] = nullptr;
  if (file == INVALID_HANDLE_VALUE) return ok;  // let go before a rename over it
  return CloseHandle(file) ? ok : last_error();
}

int WindowsHost::remove(std::string_view path) {
  const std::string name(path);
  if (is_read_only(name)) return access_denied;  // DOS never deletes a read-only file
  return DeleteFileA(name.c_str()) ? ok : last_error();
}

int WindowsHost::rename(std::string_view from, std::string_view to) {
  // Not every file system lets a file that is open be renamed over, shared for deletion or not:
  // a file of `to` that this process holds is let go first, and its close finds nothing to do.
  FileIdentity target;
  if (identify(to, target) == ok) {
    for (SystemHandle& held : open_) {
      FileIdentity identity;
      if (held != nullptr && held != INVALID_HANDLE_VALUE && identity_from(held, identity) == ok &&
          identity.same_file(target)) {
        CloseHandle(held);
        held = INVALID_HANDLE_VALUE;
      }
    }
  }
  return MoveFileExA(std::string(from).c_str(), std::string(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? ok
             : last_error();
}

int WindowsHost::list_directory(std::string_view path, std::vector<DirectoryEntry>& entries) {
  entries.clear();
  std::string pattern(path.empty() ? "." : path);
  if (!is_separator(pattern.back())) pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return last_error();
  do {
    const std::string_view name = found.cFileName;
    if (name == "." || name == "..") continue;
    const bool hidden =
        name.front() == '.' ||
        (found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
    entries.push_back({std::string(name), kind_from_attributes(found.dwFileAttributes), hidden});
  } while (FindNextFileA(search, &found));
  const int error = last_error();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) {
    entries.clear();
    return error;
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

int WindowsHost::create_temporary(std::string_view beside, Handle, std::string& path,
                                  Handle& handle) {
  // A new file takes its access list from its directory, as every file saved there does.
  constexpr std::size_t longest_kept = 200;
  constexpr int attempts = 100;
  const std::string_view name = beside.substr(directory_prefix(beside).size());
  for (int attempt = 0; attempt < attempts; ++attempt) {
    std::string candidate = std::string(directory_prefix(beside)) + "." +
                            std::string(name.substr(0, longest_kept)) + "." +
                            unpredictable_letters(12);
    const HANDLE file = CreateFileA(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const int error = last_error();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      return error;
    }
    path = std::move(candidate);
    handle = enter(file);
    return ok;
  }
  return access_denied;
}

int WindowsHost::sync_files(std::span<const std::string> paths) {
  // Windows has no sync of a whole volume for an ordinary user: each file is flushed.
  for (const std::string& path : paths) {
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return last_error();
    const bool flushed = FlushFileBuffers(file);
    const int error = last_error();
    CloseHandle(file);
    if (!flushed) return error;
  }
  return ok;
}

int WindowsHost::rename_unsynced(std::string_view from, std::string_view to) {
  return MoveFileExA(std::string(from).c_str(), std::string(to).c_str(), MOVEFILE_REPLACE_EXISTING)
             ? ok
             : last_error();
}

// Windows offers an ordinary user no flush of a directory's entries: the file system's own
// journal makes the renames durable in its time.
int WindowsHost::sync_directory(std::string_view) { return ok; }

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

std::string WindowsHost::standard_output_failure() {
  if (output_error_ == ok) return {};
  char words[256] = {};
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(output_error_), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                     words, sizeof words, nullptr);
  std::string text(words, length);
  // The system's sentence ends with a full stop and a line end, which a message has of its own.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) {
    text.pop_back();
  }
  return text;
}

void WindowsHost::write_console(std::string_view bytes) { write_all_to(STD_OUTPUT_HANDLE, bytes); }

void WindowsHost::write_diagnostic(std::string_view text) { write_all_to(STD_ERROR_HANDLE, text); }

bool WindowsHost::console_is_terminal() { return console_is_terminal_; }

bool WindowsHost::diagnostics_are_terminal() {
  const HANDLE diagnostics = GetStdHandle(STD_ERROR_HANDLE);
  return diagnostics != nullptr && diagnostics != INVALID_HANDLE_VALUE &&
         GetFileType(diagnostics) == FILE_TYPE_CHAR;
}

std::uint64_t WindowsHost::milliseconds() { return GetTickCount64(); }

}  // namespace velt
