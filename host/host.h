#pragma once
// The operating-system services the tools use, and nothing more, split by what they are for:
// the file system, the standard streams and the terminal, and a clock. Everything above this
// layer talks to the host through these only, so tests can hand it an in-memory host or one
// that fails on purpose. A system host keeps no state of its own between calls: one serves
// every thread of a process.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos_errors.h"

namespace velt {

/// The host's number for an open file.
using Handle = int;

/// No handle.
inline constexpr Handle no_handle = -1;

/// Whether a call on a name in an open directory follows a symbolic link of that name.
enum class Links { followed, not_followed };

// Every file operation returns `ok` or the DOS error number that describes the failure
// (`file_not_found`, `access_denied`, `disk_full`, ...).

/// What tells one file, and one state of its contents, from another. Two identities of the
/// same file are equal only while nothing has written to it or changed its entry.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;  ///< the inode, or the file index
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;  ///< status change; 0 where the host keeps none
  /// The number of names (hard links) the file has. No part of the comparison: a link made or
  /// removed changes `changed_ns` already, where the host keeps it.
  std::uint64_t links = 1;
  /// A regular file: no directory, device, FIFO or socket. No part of the comparison either.
  bool regular = true;
  /// Its permissions let this user write it (a user who may write anything is held to its
  /// permission bits, as DOS held everyone to the read-only flag). No part of the comparison.
  bool writable = true;

  bool operator==(const FileIdentity& other) const {
    return device == other.device && file == other.file && size == other.size &&
           modified_ns == other.modified_ns && changed_ns == other.changed_ns;
  }
  bool same_file(const FileIdentity& other) const {
    return device == other.device && file == other.file;
  }
  /// The same file with the same contents, as far as its size and modification time tell;
  /// unlike `==`, it holds across a rename, which changes the status-change time.
  bool same_contents(const FileIdentity& other) const {
    return same_file(other) && size == other.size && modified_ns == other.modified_ns;
  }
};

/// A file by the open directory it stands in and its name there.
struct FileAt {
  Handle directory = no_handle;
  std::string name;
};

/// What a path, or a directory's entry, leads to.
enum class EntryKind {
  file,               ///< a regular file, reached through symbolic links or not
  directory,          ///< a directory that is no symbolic link
  link_to_directory,  ///< a symbolic link (or a junction) that leads to a directory
  link_to_file,       ///< a symbolic link that leads to a regular file
  other,              ///< a device, a FIFO, a socket, or a symbolic link that leads nowhere
};

/// One entry of a directory.
struct DirectoryEntry {
  std::string name;  ///< the entry's own name, without its directory
  EntryKind kind = EntryKind::other;
  bool hidden = false;  ///< the host hides it: a name that starts with "." (on Windows, also the
                        ///< hidden and system attributes)
};

/// A DOS name as it stands on the host.
struct HostName {
  std::string path;    ///< the host path to use for the name
  bool found = false;  ///< every part of the name matched an entry that exists
  /// Where a part matched several entries that differ in letter case only: all of them in byte
  /// order, the one taken first where one was (the one equal to the part byte for byte).
  std::vector<std::vector<std::string>> case_twins;
  /// The file was looked for by its name in a directory that cannot be listed.
  bool unlisted = false;
};

/// The file system. Files are reached by an open directory and a name in it: once the
/// directory is open, no change to the names on the way to it (a directory renamed, or swapped
/// for a symbolic link) can move a call elsewhere. Every call returns `ok` or the DOS error
/// number that describes the failure (`file_not_found`, `access_denied`, `disk_full`, ...).
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Directories. A directory handle is valid from its open until `close_directory`, and any
  // thread may use it.

  /// Opens the directory `path` (symbolic links on the way followed: it is the name given). A
  /// directory that this user may enter but not list opens too: its entries cannot be listed,
  /// nor can it be synced, but its files are reached by their names.
  virtual int open_directory(std::string_view path, Handle& directory) = 0;
  /// Opens the directory `name` of `directory`; a symbolic link of that name is refused (3).
  virtual int open_subdirectory(Handle directory, std::string_view name, Handle& subdirectory) = 0;
  virtual int close_directory(Handle directory) = 0;
  /// Puts the entries of `directory` in `entries`, in the host's own order, without "." and
  /// "..": a symbolic link is given as what it leads to (`link_to_file`, `link_to_directory`;
  /// `other` where it leads nowhere), never followed. On failure `entries` is empty.
  virtual int list_entries(Handle directory, std::vector<DirectoryEntry>& entries) = 0;

  // Names in an open directory.

  /// Opens the existing regular file `name` for reading, without ever waiting on what the name
  /// leads to (5 for a directory, a device, a FIFO or a socket); with `Links::not_followed`, a
  /// symbolic link of that name is refused (3).
  virtual int open_read_at(Handle directory, std::string_view name, Links links,
                           Handle& handle) = 0;
  /// The identity of what `name` is (a symbolic link itself, where not followed).
  virtual int identify_at(Handle directory, std::string_view name, Links links,
                          FileIdentity& identity) = 0;
  /// `ok` when this user may replace the file `name` (links followed): its writer may; a
  /// read-only file (for a user who may write anything, one with no write permission at all) is
  /// refused with 5.
  virtual int may_replace_at(Handle directory, std::string_view name) = 0;
  /// Creates `name` afresh for writing, readable and writable by this user alone: an existing
  /// entry of that name is removed first (never written through; a regular file that this user
  /// may not write is left in place: 5), then a new file is made exclusively.
  virtual int create_at(Handle directory, std::string_view name, Handle& handle) = 0;
  /// Creates a temporary file as `create_at` does, under a name that begins with "." and
  /// `beside` and that no other process can guess (another is tried while one is taken); that
  /// name goes to `name`.
  virtual int create_temporary_at(Handle directory, std::string_view beside, std::string& name,
                                  Handle& handle) = 0;
  /// Removes the entry `name` (a symbolic link itself, never what it leads to).
  virtual int remove_at(Handle directory, std::string_view name) = 0;
  /// Gives the entry `from` the name `to` in one step, replacing any file of that name; not
  /// durable until `sync_directory_at`. On failure both names stand.
  virtual int rename_at(Handle directory, std::string_view from, std::string_view to) = 0;
  /// Swaps the files that `first` and `second` name, in one step, both names standing at every
  /// moment; not durable until `sync_directory_at`. `not_supported`, with nothing changed,
  /// where the file system has no such step.
  virtual int exchange_at(Handle directory, std::string_view first, std::string_view second) = 0;
  /// Makes the names given, renamed or removed in `directory` durable; `not_supported` for a
  /// directory that opened without being readable, which cannot be synced.
  virtual int sync_directory_at(Handle directory) = 0;
  /// Makes what was written to the closed files `files` durable, in as few steps as the host
  /// has: for many files, one sync of each file system that holds them.
  virtual int sync_files_at(std::span<const FileAt> files) = 0;

  // Open files. A handle is valid from a successful open or create until `close`.

  /// Takes the file open on `handle` for this process alone, without waiting: 32 when another
  /// process has it. The lock ends with the close. A file system without locks gives `ok`, and
  /// so does a file that this user may not write. Only a writer of the file can hold it against
  /// another: a reader cannot keep the file from being replaced. Called before the first read.
  virtual int lock(Handle handle) = 0;
  /// The identity of the file open on `handle`.
  virtual int identify(Handle handle, FileIdentity& identity) = 0;
  /// Gives the new file on `to`, which only this user may read so far, what the file on `from`
  /// has, in an order that never lets anyone read it who may not read `from`: first its owner
  /// and group (5, and nothing changed, when this user may not give either), then exactly its
  /// access control list (entries inherited from the directory removed; 5 when it cannot be
  /// set), then its permission bits with `added_permissions` and without setuid, setgid and
  /// sticky, then its extended attributes of the user's namespace, where the host allows.
  virtual int give_attributes(Handle from, Handle to, unsigned added_permissions) = 0;
  /// Reads up to `into.size()` bytes; `got` is 0 at the end of the file.
  virtual int read(Handle handle, std::span<char> into, std::size_t& got) = 0;
  /// Writes all of `data`; storing fewer bytes is an error (39). A host may hold the bytes back
  /// and store them with a later write, the sync or the close, which then report a failure.
  virtual int write(Handle handle, std::span<const char> data) = 0;
  /// Stores what is held back and flushes what was written on `handle` to stable storage.
  virtual int sync(Handle handle) = 0;
  /// Closes the handle, which is invalid afterwards whatever the result.
  virtual int close(Handle handle) = 0;

  // Paths as the user gives them.

  /// What `path` leads to, symbolic links followed: `file`, `directory` or `other`; 2 or 3 when
  /// nothing is there.
  virtual int kind_of(std::string_view path, EntryKind& kind) = 0;
  /// The path at which a new file takes the place of the file that `path` leads to: `path`
  /// itself, or where it is a symbolic link, the file the links lead to, so that replacing it
  /// leaves the link as it is.
  virtual int resolve_links(std::string_view path, std::string& target) = 0;
  /// Whether this user may follow the symbolic links that `path` leads through to its file:
  /// each is owned by this user or by that file's owner, as the kernel has it for links in
  /// folders that others may write. True for a path that is no link, and where the host has no
  /// owners of links.
  virtual int may_follow_links(std::string_view path, bool& may) = 0;
  /// The folder that relative paths are taken from, as a whole path.
  virtual int current_directory(std::string& path) = 0;
  /// The system's own words for the last failure of a call on this thread, where that call
  /// gave `error` ("File name too long"); empty where the host has none, so that the caller
  /// words the number itself. The DOS numbers stay what callers compare.
  virtual std::string failure_text(int error) {
    (void)error;
    return {};
  }
  /// Where the file system has a search of its own that matches DOS names (short names among
  /// them), maps `dos_name` (`\` between its parts, the blanks at the end of each part's name
  /// and extension dropped) with it and returns true; elsewhere false, and the caller matches
  /// the name against directory listings.
  virtual bool find_dos_name(std::string_view dos_name, HostName& name) {
    (void)dos_name;
    (void)name;
    return false;
  }
};

/// Standard input and output, the console's text and the diagnostics beside it.
class Terminal {
 public:
  virtual ~Terminal() = default;

  /// Appends what is left of standard input, up to its end, to `bytes`.
  virtual int read_standard_input(std::string& bytes) = 0;
  /// Reads what standard input has so far, up to `into.size()` bytes, waiting only while it has
  /// nothing: for a conversation, where the other side waits for an answer. `got` is 0 at the
  /// end of the input.
  virtual int read_standard_input_some(std::span<char> into, std::size_t& got) = 0;
  /// Writes all of `bytes` to standard output. Unlike the console, it reports a failure (a
  /// closed pipe, a full disk) after storing what it could.
  /// A standard output that the process was started without counts as closed: writing to it
  /// fails with 6, whatever the host put in its place. A pipe whose reader has gone fails with
  /// `broken_pipe`.
  virtual int write_standard_output(std::string_view bytes) = 0;
  /// The system's own words for why the last `write_standard_output` failed ("Bad file
  /// descriptor"); empty where the host has none, or nothing failed.
  virtual std::string standard_output_failure() { return {}; }

  // Console. Output that cannot be shown is dropped: the screen never refuses a character.

  virtual void write_console(std::string_view bytes) = 0;
  /// Writes a message for the user beside the console's text (standard error), as it is.
  virtual void write_diagnostic(std::string_view text) = 0;
  /// True when console output goes to a terminal that a person watches.
  virtual bool console_is_terminal() = 0;
  /// True when the diagnostics go to a terminal too.
  virtual bool diagnostics_are_terminal() { return false; }
  /// True when standard input is a terminal, where a person types what a program reads.
  virtual bool standard_input_is_terminal() { return false; }
};

/// A clock for pacing console output.
class Clock {
 public:
  virtual ~Clock() = default;
  /// Milliseconds from an arbitrary start.
  virtual std::uint64_t milliseconds() = 0;
};

/// All that a program's run is given of the system. Each of its virtual calls stands in one of
/// the lists of host/host_operations.h, which the hosts that pass calls on are made from.
class Host : public FileSystem, public Terminal, public Clock {};

}  // namespace velt
