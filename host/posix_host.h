#pragma once

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/read_ahead.h"
#include "host/write_behind.h"

namespace velt {

/// The host services of a POSIX system, with DOS names mapped by `map_dos_name`.
class PosixHost final : public Host {
 public:
  static constexpr int diagnostic_descriptor = 2;

  /// Makes sure descriptors 0, 1 and 2 are open (on /dev/null where they were closed), so that
  /// no file opened later becomes standard output and receives console text. A standard output
  /// closed so stays closed for `write_standard_output`.
  PosixHost();

  /// The arguments after the program name, each after one blank, as DOS's command line.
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
  int list_directory(std::string_view path, std::vector<DirectoryEntry>& entries) override;
  int kind_of(std::string_view path, EntryKind& kind) override;
  int resolve_links(std::string_view path, std::string& target) override;
  int create_temporary(std::string_view beside, Handle like, std::string& path,
                       Handle& handle) override;
  int sync_files(std::span<const std::string> paths) override;
  int rename_unsynced(std::string_view from, std::string_view to) override;
  int sync_directory(std::string_view path) override;
  int open_directory(std::string_view path, Handle& directory) override;
  int open_subdirectory(Handle directory, std::string_view name, Handle& subdirectory) override;
  int close_directory(Handle directory) override;
  int list_entries(Handle directory, std::vector<DirectoryEntry>& entries) override;
  int open_read_at(Handle directory, std::string_view name, Links links,
                   Handle& handle) override;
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
  /// What lies between the text-file layer, whose own buffer is small, and the system: a
  /// reader or a writer that does the system calls, in large pieces, from a second thread.
  struct Stream {
    int descriptor = -1;
    std::unique_ptr<ReadAhead> read_ahead;
    std::unique_ptr<WriteBehind> write_behind;
  };

  /// A directory's entries, as listed at its first lookup since this host last changed a
  /// directory: a run looks up its source and its work file in the same one several times.
  const std::vector<std::string>& entries_of(const std::string& directory);
  Stream* stream_of(Handle handle);
  /// Takes a descriptor just created for writing into the streams, with its writer.
  Handle enter_writer(int descriptor);
  /// Takes a descriptor just opened for reading into the streams, with its reader, where it
  /// is a regular file; closes it and refuses (5) anything else.
  int enter_reader(int descriptor, Handle& handle);
  /// Joins the threads of the files closed before.
  void forget_retired();
  /// Keeps the system's `error` for `standard_output_failure`; the host's number for it.
  int refuse_output(int error);

  struct Listing {
    std::string directory;
    std::vector<std::string> entries;
  };

  bool console_is_terminal_;
  int output_errno_ = 0;  ///< why the last write to standard output failed
  std::vector<Stream> streams_;
  std::vector<Listing> listings_;
  /// Readers and writers of closed files, whose idle threads are ending: joined with the next
  /// file opened or with the host, so that closing a file never waits for them.
  std::vector<std::unique_ptr<ReadAhead>> retired_readers_;
  std::vector<std::unique_ptr<WriteBehind>> retired_writers_;
};

}  // namespace velt
