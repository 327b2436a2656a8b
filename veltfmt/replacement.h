#pragma once
// Rewriting files in place, many at a time: each new version goes to a temporary file beside
// its file, then all of them are made durable at once, then each takes its file's place in one
// rename, then each directory is synced once. All through the host, as velt replaces a file.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace velt {

/// A new version written to its temporary file, waiting to take its file's place.
struct Replacement {
  std::string target;     ///< the file replaced: the named one, or the one its links lead to
  std::string temporary;  ///< the closed temporary file that holds the new version
  FileIdentity read;      ///< the file as it was read
  FileIdentity written;   ///< the temporary file as it was written
  /// Set by `put_in_place`: empty when the new version took the file's place, else why it did
  /// not (the file is then as it was, and the temporary file gone).
  std::string failure;
};

/// The new version of a file, written a piece at a time to a temporary file beside the file.
/// A failure ends it: the temporary file is removed, and each later call gives the same reason.
class NewVersion {
 public:
  explicit NewVersion(Host& host) : host_(host) {}
  /// Removes the temporary file, if one is made and not finished: also while a failure to find
  /// memory unwinds, when a host that needs some for it may throw, which a destructor must not.
  ~NewVersion() {
    try {
      abandon();
    } catch (...) {}
  }
  NewVersion(const NewVersion&) = delete;
  NewVersion& operator=(const NewVersion&) = delete;

  /// Makes the temporary file for the file open on `source` at `named` (as read, with identity
  /// `read`), beside the file `named` leads to: with the mode, owner, group and extended
  /// attributes of the file. Refuses, without making anything, a file with more than one name
  /// (replacing it would part its names) and one this user may not write. Returns empty, or
  /// why the file cannot be replaced.
  std::string begin(std::string_view named, Handle source, const FileIdentity& read);
  /// Appends `bytes`; returns empty, or why the file cannot be replaced.
  std::string write(std::string_view bytes);
  /// Closes the temporary file and describes it in `replacement`; returns empty, or why the
  /// file cannot be replaced.
  std::string finish(Replacement& replacement);
  /// Removes the temporary file, if one is made and not finished.
  void abandon();

 private:
  std::string fail(std::string why);

  Host& host_;
  std::string target_;
  std::string temporary_;
  Handle handle_ = no_handle;
  FileIdentity read_;
  std::string failure_;  ///< why it ended, ready to report
};

/// Gives the host for one of the threads that put replacements in place, numbered from 0.
using HostOfWorker = std::function<Host&(int worker)>;

/// Puts the replacements in place: one `sync_files` for all the temporary files on `host`, then
/// for each whose file is still the one read the rename over it, on
/// up to `jobs` threads with the hosts of `host_of_worker` (freeing the old files' space is
/// most of a rename's time), then one `sync_directory` for each directory renamed in, on
/// `host`. Where a step fails for a file, its `failure` says so and its temporary file is
/// removed. Returns a message ("DIRECTORY: ...") for each directory that could not be synced.
std::vector<std::string> put_in_place(Host& host, std::span<Replacement* const> replacements,
                                      int jobs, const HostOfWorker& host_of_worker);

/// The directory a path lies in, as `sync_directory` takes it.
std::string directory_of_path(std::string_view path);

}  // namespace velt
