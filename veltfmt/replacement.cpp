/*
 * Replaces files without leaving a half-written one under the real name. For each file a
 * NewVersion is begun, written to and finished, which yields a Replacement holding the closed
 * temporary file and the identities seen. `put_in_place` then takes a batch of them: it syncs all
 * the contents, renames each file if nothing has changed underneath, and syncs the directories
 * last. Up to the rename, a failure leaves the original as it was and is reported as text for that
 * file.
 */
#include "veltfmt/replacement.h"

#include <algorithm>

#include "veltfmt/messages.h"
#include "veltfmt/ordered_jobs.h"

namespace velt {
namespace {

/// Writes in pieces: the host's writer copies what it is given.
constexpr std::size_t write_piece = 1 << 20;

// Stops at the first error, so a failed write may leave part of the text in the file; the caller
// then discards the temporary file. A text of 2.5 MiB goes out as two full pieces and one half; an
// empty one makes no call.
int write_text(Host& host, Handle handle, std::string_view text) {
  for (std::size_t at = 0; at < text.size(); at += write_piece) {
    const std::size_t count = std::min(write_piece, text.size() - at);
    if (const int error = host.write(handle, std::span(text.data() + at, count)); error != ok) {
      return error;
    }
  }
  return ok;
}

std::string refusal_to_replace(int error) {
  return error == access_denied ? "not writable by this user; not changed"
                                : "cannot be replaced: " + describe_error(error) + "; not changed";
}

}  // namespace

std::string directory_of_path(std::string_view path) {
  // Either slash separates: "src/a.bas" gives "src", a bare "a.bas" gives ".", and "/a.bas" keeps
  // its slash, since an empty string would name no directory.
  const std::size_t separator = path.find_last_of("/\\");
  if (separator == std::string_view::npos) return ".";
  if (separator == 0) return std::string(path.substr(0, 1));
  return std::string(path.substr(0, separator));
}

// The checks that need no new file come first, so a refusal there leaves nothing to clean up. Once
// the temporary file exists, `fail` closes and removes it.
std::string NewVersion::begin(std::string_view named, Handle source, const FileIdentity& read) {
  read_ = read;
  if (read.links > 1) {
    return fail("has " + std::to_string(read.links) +
                " hard links; not changed (a new version would part them)");
  }
  if (const int error = host_.resolve_links(named, target_); error != ok) {
    return fail("cannot be followed: " + describe_error(error) + "; not changed");
  }
  // Asked about the resolved target and not the name given, because the target is what the rename
  // will replace.
  if (const int error = host_.may_replace(target_); error != ok) {
    return fail(refusal_to_replace(error));
  }
  if (const int error = host_.create_temporary(target_, source, temporary_, handle_); error != ok) {
    // Nothing was made, so both are cleared before `fail` runs `abandon`, which would otherwise
    // close or remove something that is not ours.
    handle_ = no_handle;
    temporary_.clear();
    return fail("cannot make a temporary file beside it: " + describe_error(error) +
                "; not changed");
  }
  // The attributes first: an access list sets the group bits that the owner's step may clear.
  if (const int error = host_.copy_attributes(source, handle_); error != ok) {
    return fail("its extended attributes cannot be kept: " + describe_error(error) +
                "; not changed");
  }
  if (const int error = host_.copy_owner(source, handle_); error != ok) {
    return fail("its owner cannot be kept: " + describe_error(error) + "; not changed");
  }
  return {};
}

std::string NewVersion::write(std::string_view bytes) {
  // After a failure the handle is gone, so later pieces return the first reason without touching
  // the host.
  if (!failure_.empty()) return failure_;
  if (const int error = write_text(host_, handle_, bytes); error != ok) {
    return fail("cannot write the new version: " + describe_error(error) + "; not changed");
  }
  return {};
}

std::string NewVersion::finish(Replacement& replacement) {
  if (!failure_.empty()) return failure_;
  FileIdentity written;
  // The identity is taken while the handle is still open; `rename_over` later compares it with
  // what the temporary name leads to.
  const int looked = host_.identify(handle_, written);
  const int closed = host_.close(handle_);
  // Cleared whatever `close` returned, so that `abandon` does not close the same handle again.
  // Both results are examined only after this.
  handle_ = no_handle;
  if (looked != ok) {
    return fail("cannot look at the new version: " + describe_error(looked) + "; not changed");
  }
  if (closed != ok) {
    return fail("cannot write the new version: " + describe_error(closed) + "; not changed");
  }
  replacement = Replacement{std::move(target_), std::move(temporary_), read_, written, {}};
  // A moved-from string may hold anything; clearing it makes sure the destructor does not remove
  // the file that the Replacement now owns.
  temporary_.clear();
  return {};
}

// Clears what it releases, so it can run again without effect: the destructor calls it even after
// `fail` or `finish`.
void NewVersion::abandon() {
  if (handle_ != no_handle) {
    (void)host_.close(handle_);
    handle_ = no_handle;
  }
  if (!temporary_.empty()) {
    (void)host_.remove(temporary_);
    temporary_.clear();
  }
}

std::string NewVersion::fail(std::string why) {
  // Cleans up before recording the reason; a non-empty `failure_` is what makes later calls
  // refuse.
  abandon();
  failure_ = std::move(why);
  return failure_;
}

namespace {

// For failures where the temporary file is still ours to remove. An error in removing it is
// ignored, so the first reason is the one reported.
void give_up(Host& host, Replacement& replacement, std::string failure) {
  replacement.failure = std::move(failure);
  (void)host.remove(replacement.temporary);
}

/// Renames one temporary file over its file, where that is still the file read; true when it
/// did.
bool rename_over(Host& host, Replacement& replacement) {
  FileIdentity now;
  FileIdentity temporary_now;
  // The whole identity must match the one read, so a file that is gone, or no longer compares
  // equal, is kept and not overwritten with text made from older contents.
  if (host.identify(replacement.target, now) != ok || now != replacement.read) {
    give_up(host, replacement, "changed by another program while being formatted; left as it is");
    return false;
  }
  if (host.identify(replacement.temporary, temporary_now) != ok ||
      !temporary_now.same_file(replacement.written)) {
    // Not ours any more: whoever put it there may have a use for it.
    replacement.failure = "its temporary file " + shown_name(replacement.temporary) +
                          " was replaced by another program; not changed";
    return false;
  }
  // Whether this user may write the file was asked before its temporary file was made.
  if (const int error = host.rename_unsynced(replacement.temporary, replacement.target);
      error != ok) {
    give_up(host, replacement, "cannot be replaced: " + describe_error(error) + "; not changed");
    return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> put_in_place(Host& host, std::span<Replacement* const> replacements,
                                      int jobs, const HostOfWorker& host_of_worker) {
  std::vector<std::string> temporaries;
  for (const Replacement* replacement : replacements) temporaries.push_back(replacement->temporary);
  // Contents are synced before any rename: otherwise a crash could leave the real name on a file
  // whose data never reached the disk. One error here gives up the whole batch, as it does not
  // tell which file failed.
  if (const int error = host.sync_files(temporaries); error != ok) {
    for (Replacement* replacement : replacements) {
      give_up(host, *replacement,
              "the new version cannot be made durable: " + describe_error(error) + "; not changed");
    }
    // Empty because the reason is already in each replacement's `failure`; the returned list is
    // for directories only.
    return {};
  }
  std::vector<std::string> directories;
  std::size_t next = 0;
  run_in_order<Replacement*, bool>(
      jobs,
      [&](Replacement*& replacement) {
        // This callback and the last one run on the calling thread, so `next` and `directories`
        // need no lock.
        if (next == replacements.size()) return false;
        replacement = replacements[next++];
        return true;
      },
      [&](int worker, Replacement*& replacement) {
        // Each worker renames through the host for its own number, and writes only to the
        // replacement it was handed.
        return rename_over(host_of_worker(worker), *replacement);
      },
      [&](Replacement*& replacement, bool& renamed) {
        if (!renamed) return;
        std::string directory = directory_of_path(replacement->target);
        // Each directory is kept once: ten files renamed in "src" cost one sync. Directories where
        // no rename succeeded are not synced.
        if (std::find(directories.begin(), directories.end(), directory) == directories.end()) {
          directories.push_back(std::move(directory));
        }
      });
  std::vector<std::string> failures;
  // The files already have their new contents here, so an error is reported for the directory and
  // their `failure` stays empty. The loop goes on to the remaining directories.
  for (const std::string& directory : directories) {
    if (const int error = host.sync_directory(directory); error != ok) {
      failures.push_back(shown_name(directory) +
                         ": the new names in it cannot be made durable: " + describe_error(error));
    }
  }
  return failures;
}

}  // namespace velt
