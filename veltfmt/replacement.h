#pragma once
// Rewriting files in place, many at a time: each new version goes to a temporary file beside
// its file, in the file's open directory, then all of them are made durable at once, then each
// takes its file's place in one step, then each directory is synced once.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace velt {

/// An open directory, shared by the files found in it: closed when the last of them is done.
class OpenDirectory {
 public:
  OpenDirectory(FileSystem& host, Handle handle) : host_(host), handle_(handle) {}
  ~OpenDirectory() { (void)host_.close_directory(handle_); }
  OpenDirectory(const OpenDirectory&) = delete;
  OpenDirectory& operator=(const OpenDirectory&) = delete;
  Handle handle() const { return handle_; }

 private:
  FileSystem& host_;
  Handle handle_;
};
using SharedDirectory = std::shared_ptr<const OpenDirectory>;

/// Opens the directory `path` on `host`, to be shared; empty with `error` set where it cannot.
SharedDirectory open_shared_directory(FileSystem& host, std::string_view path, int& error);

/// A file by the open directory it stands in, its name there, and its name for the user.
struct FileInTree {
  SharedDirectory directory;
  std::string name;
  std::string path;  ///< as the user named or found it, for messages
};

/// A new version written to its temporary file, waiting to take its file's place.
struct Replacement {
  FileInTree file;        ///< the file replaced
  std::string temporary;  ///< the name, in the file's directory, of the closed temporary file
  FileIdentity read;      ///< the file as it was read
  FileIdentity written;   ///< the temporary file as it was written
  /// Set by `put_in_place`: empty when the new version took the file's place, else why it did
  /// not (the file is then as it was, and the temporary file gone unless that says otherwise).
  std::string failure;
};

/// The new version of a file, written a piece at a time to a temporary file beside the file.
/// A failure ends it: the temporary file is removed, and each later call gives the same reason.
class NewVersion {
 public:
  explicit NewVersion(FileSystem& host) : host_(host) {}
  /// Removes the temporary file, if one is made and not finished: also while a failure to find
  /// memory unwinds, when a host that needs some for it may throw, which a destructor must not.
  ~NewVersion() {
    try {
      abandon();
    } catch (...) {}
  }
  NewVersion(const NewVersion&) = delete;
  NewVersion& operator=(const NewVersion&) = delete;

  /// Makes the temporary file for `file`, open on `source` (as read, with identity `read`),
  /// beside it: readable by this user alone until it has the file's owner and group, then with
  /// the file's mode, access list and extended attributes. Refuses, without making anything, a
  /// file with more than one name (replacing it would part its names) and one this user may not
  /// write; and, removing what it made, one whose owner or group this user may not give.
  /// Returns empty, or why the file cannot be replaced.
  std::string begin(const FileInTree& file, Handle source, const FileIdentity& read);
  /// Appends `bytes`; returns empty, or why the file cannot be replaced.
  std::string write(std::string_view bytes);
  /// Closes the temporary file and describes it in `replacement`; returns empty, or why the
  /// file cannot be replaced.
  std::string finish(Replacement& replacement);
  /// Removes the temporary file, if one is made and not finished.
  void abandon();

 private:
  std::string fail(std::string why);

  FileSystem& host_;
  FileInTree file_;
  std::string temporary_;
  Handle handle_ = no_handle;
  FileIdentity read_;
  std::string failure_;  ///< why it ended, ready to report
};

/// Puts the replacements in place: one `sync_files_at` for all the temporary files on `host`,
/// then for each whose file is still the one read the step that puts it in place, on up to
/// `jobs` threads (freeing the old files' space is most of that step's time), then one
/// `sync_directory_at` for each directory changed.
/// Where a step fails for a file, its `failure` says so and its temporary file is removed
/// where it is still the new version. Returns a message ("DIRECTORY: ...") for each directory
/// that could not be synced.
std::vector<std::string> put_in_place(FileSystem& host, std::span<Replacement* const> replacements,
                                      int jobs);

}  // namespace velt
