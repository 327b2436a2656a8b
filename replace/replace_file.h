#pragma once
// Putting a new version of a file in its place, for both programs: the new version is a
// closed, synced file beside the file, in the same open directory, and takes the file's name in
// one step, only while that name still leads to the very file that was read.

#include <string_view>

#include "host/host.h"

namespace velt {

/// A new version waiting beside the file it replaces, in the open directory `directory`.
struct NewVersionAt {
  Handle directory = no_handle;
  std::string_view target;  ///< the file's name in `directory`
  FileIdentity read;        ///< the file as it was read
  /// Whether `target` may be a symbolic link, which is then replaced itself (not its file).
  Links target_links = Links::not_followed;
  std::string_view name;  ///< the new version's own name in `directory`
  FileIdentity written;   ///< the new version as it was written
};

/// What came of putting a new version in place.
struct PlacingResult {
  enum class Outcome {
    replaced,           ///< the new version has the file's name; the old file is gone
    changed_meanwhile,  ///< the file changed: it stands as the other program left it
    new_version_taken,  ///< the new version's name leads to another file now; nothing changed
    failed,             ///< a step failed (`error`); the names stand as they were
  } outcome = Outcome::failed;
  int error = ok;
  /// changed_meanwhile: the new version is still under its own name (not removed, so that the
  /// caller may keep it or remove it); false where another file came to stand there.
  bool new_version_kept = false;
  /// replaced: the old file could not be removed, and is left under the new version's name.
  bool old_file_left = false;
};

/// Puts `version` in its file's place. Where the host can swap two names in one step, the two
/// files are swapped, then what came out under the new version's name is checked to be the file
/// that was read (so that a save in the last moment is found, and swapped back); elsewhere the
/// file is checked and then replaced by a rename. The directory is not synced: the caller does
/// that once for all the names it changed there.
PlacingResult put_new_version_in_place(FileSystem& host, const NewVersionAt& version);

}  // namespace velt
