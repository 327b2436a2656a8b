#pragma once

#include <string>
#include <vector>

#include "host/host.h"

namespace velt {

/// The host services of Windows: its file system's own case-insensitive names, its read-only
/// attribute, and its own error numbers, which are DOS's. Each host numbers its own open files;
/// the open directories are numbered for the whole process, so that any thread's host may use
/// them.
class WindowsHost final : public Host {
 public:
  WindowsHost();

  /// The command line after the program name, as the process was given it.
  static std::string command_line_after_program(int argc, const char* const* argv);

  HostName find_name(std::string_view dos_name) override;
  bool is_ordinary_file(std::string_view path) override;
  int open_read(std::string_view path, Handle& handle) override;
  int lock(Handle handle) override;
  int create_fresh(std::string_view path, Handle permissions_from, Handle& handle) override;
  int copy_owner(Handle from, Handle to) override;
  int copy_attributes(Handle from, Handle to) override;
  int identify(Handle handle, FileIdentity& identity) override;
  int identify(std::string_view path, FileIdentity& identity) override;
  int may_replace(std::string_view path) override;
  int read(Handle handle, std::span<char> into, std::size_t& got) override;
  int write(Handle handle, std::span<const char> data) override;
  int sync(Handle handle) override;
  int close(Handle handle) override;
  int remove(std::string_view path) override;
  int rename(std::string_view from, std::string_view to) override;
  int open_directory(std::string_view path, Handle& directory) override;
  int open_subdirectory(Handle directory, std::string_view name, Handle& subdirectory) override;
  int close_directory(Handle directory) override;
  int list_entries(Handle directory, std::vector<DirectoryEntry>& entries) override;
  int open_read_at(Handle directory, std::string_view name, Links links, Handle& handle) override;
  int identify_at(Handle directory, std::string_view name, Links links,
                  FileIdentity& identity) override;
  int may_replace_at(Handle directory, std::string_view name) override;
  int create_at(Handle directory, std::string_view name, Handle& handle) override;
  int create_temporary_at(Handle directory, std::string_view beside, std::string& name,
                          Handle& handle) override;
  int give_attributes(Handle from, Handle to, unsigned added_permissions) override;
  int remove_at(Handle directory, std::string_view name) override;
  int rename_at(Handle directory, std::string_view from, std::string_view to) override;
  int exchange_at(Handle directory, std::string_view first, std::string_view second) override;
  int sync_directory_at(Handle directory) override;
  int sync_files_at(std::span<const FileAt> files) override;
  int list_directory(std::string_view path, std::vector<DirectoryEntry>& entries) override;
  int kind_of(std::string_view path, EntryKind& kind) override;
  int resolve_links(std::string_view path, std::string& target) override;
  int create_temporary(std::string_view beside, Handle like, std::string& path,
                       Handle& handle) override;
  int sync_files(std::span<const std::string> paths) override;
  int rename_unsynced(std::string_view from, std::string_view to) override;
  int sync_directory(std::string_view path) override;
  int read_standard_input(std::string& bytes) override;
  int write_standard_output(std::string_view bytes) override;
  std::string standard_output_failure() override;
  void write_console(std::string_view bytes) override;
  void write_diagnostic(std::string_view text) override;
  bool console_is_terminal() override;
  bool diagnostics_are_terminal() override;
  std::uint64_t milliseconds() override;

 private:
  /// A Windows HANDLE, kept as an address; the host's numbers index this table.
  using SystemHandle = void*;
  Handle enter(SystemHandle system_handle);
  SystemHandle system_handle_of(Handle handle) const;
  /// Closes what this host holds of the file `target` names, so that it can be renamed over.
  void let_go_of(const FileIdentity& target);
  /// Keeps `error` for `standard_output_failure`; the number to return for it.
  int refuse_output(int error);

  std::vector<SystemHandle> open_;
  bool console_is_terminal_ = false;
  int output_error_ = ok;  ///< why the last write to standard output failed
};

}  // namespace velt
