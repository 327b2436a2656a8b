#pragma once
// The operating-system services the tool uses, and nothing more. Everything above this layer
// talks to the host through `Host` only, so tests can hand it an in-memory host or one that
// fails on purpose.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velt {

/// The host's number for an open file.
using Handle = int;

/// No handle: `create_fresh` then gives the new file the default permissions.
inline constexpr Handle no_handle = -1;

/// Every file operation returns `ok` or the DOS error number that describes the failure
/// (2 file not found, 5 access denied, 39 disk full, ...).
inline constexpr int ok = 0;

/// A DOS name as it stands on the host.
struct HostName {
  std::string path;   ///< the host path to use for the name
  bool found = false; ///< every part of the name matched an entry that exists
};

class Host {
 public:
  virtual ~Host() = default;

  // Names and presence.

  /// Maps a DOS name (`\` between directories, letter case not significant) onto the host.
  virtual HostName find_name(std::string_view dos_name) = 0;
  /// True for an ordinary file: a regular one (links followed) that is not hidden.
  virtual bool is_ordinary_file(std::string_view path) = 0;

  // Files. A handle is valid from a successful open or create until `close`.

  /// Opens an existing file for reading.
  virtual int open_read(std::string_view path, Handle& handle) = 0;
  /// Creates `path` afresh for writing: an existing entry of that name is removed first (never
  /// written through), then a new file is made exclusively. It gets the permission bits of the
  /// file open on `permissions_from`, plus owner write.
  virtual int create_fresh(std::string_view path, Handle permissions_from, Handle& handle) = 0;
  /// Reads up to `into.size()` bytes; `got` is 0 at the end of the file.
  virtual int read(Handle handle, std::span<char> into, std::size_t& got) = 0;
  /// Writes all of `data`; storing fewer bytes is an error (39). A host may hold the bytes back
  /// and store them with a later write, the sync or the close, which then report a failure.
  virtual int write(Handle handle, std::span<const char> data) = 0;
  /// Stores what is held back and flushes what was written on `handle` to stable storage.
  virtual int sync(Handle handle) = 0;
  /// Closes the handle, which is invalid afterwards whatever the result.
  virtual int close(Handle handle) = 0;
  /// Deletes a file; a read-only one is refused with 5.
  virtual int remove(std::string_view path) = 0;
  /// Gives the file `from` the name `to`, and makes the change durable.
  virtual int rename(std::string_view from, std::string_view to) = 0;

  // Console. Output that cannot be shown is dropped: the screen never refuses a character.

  virtual void write_console(std::string_view bytes) = 0;
  /// True when console output goes to a terminal that a person watches.
  virtual bool console_is_terminal() = 0;
  /// A clock for pacing console output, in milliseconds from an arbitrary start.
  virtual std::uint64_t milliseconds() = 0;
};

}  // namespace velt
