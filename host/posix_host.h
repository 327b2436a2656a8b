#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include "host/host.h"

namespace velt {

/// The host services of a POSIX system. It keeps no state between calls but what it found at
/// start: one serves every thread of a process.
class PosixHost final : public Host {
 public:
  static constexpr int diagnostic_descriptor = 2;

  /// Makes sure descriptors 0, 1 and 2 are open (on /dev/null where they were closed), so that
  /// no file opened later becomes standard output and receives console text. A standard output
  /// closed so stays closed for `write_standard_output`.
  PosixHost();

  /// The arguments after the program name, each after one blank, as DOS's command line.
  static std::string command_line_after_program(int argc, const char* const* argv);

  int lock(Handle handle) override;
  int identify(Handle handle, FileIdentity& identity) override;
  int read(Handle handle, std::span<char> into, std::size_t& got) override;
  int write(Handle handle, std::span<const char> data) override;
  int sync(Handle handle) override;
  int close(Handle handle) override;
  int kind_of(std::string_view path, EntryKind& kind) override;
  int resolve_links(std::string_view path, std::string& target) override;
  std::string failure_text(int error) override;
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
  int read_standard_input(std::string& bytes) override;
  int write_standard_output(std::string_view bytes) override;
  std::string standard_output_failure() override;
  void write_console(std::string_view bytes) override;
  void write_diagnostic(std::string_view text) override;
  bool console_is_terminal() override;
  bool diagnostics_are_terminal() override { return isatty(diagnostic_descriptor) == 1; }
  std::uint64_t milliseconds() override;

 private:
  /// Takes a descriptor just opened for reading where it is a regular file; closes it and
  /// refuses (5) anything else.
  static int take_if_regular(int descriptor, Handle& handle);
  /// Keeps the system's `error` for `standard_output_failure`; the host's number for it.
  int refuse_output(int error);

  bool console_is_terminal_;
  /// Why the last write to standard output failed: only the thread that writes standard
  /// output touches it.
  int output_errno_ = 0;
};

}  // namespace velt
