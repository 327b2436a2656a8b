#include "host/windows_host.h"

#include <windows.h>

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

bool has_wildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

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
  identity.modified_ns = static_cast<std::int64_t>(
      std::uint64_t{information.ftLastWriteTime.dwHighDateTime} << 32 |
      information.ftLastWriteTime.dwLowDateTime);
  return ok;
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
  name.path = name.path.substr(0, separator == std::string::npos ? 0 : separator + 1) +
              found.cFileName;
  name.found = true;
  return name;
}

bool WindowsHost::is_ordinary_file(std::string_view path) {
  const DWORD attributes = GetFileAttributesA(std::string(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN |
                        FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE)) == 0;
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
  const HANDLE file =
      CreateFileA(std::string(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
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
