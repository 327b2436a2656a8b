/*
 * Turns formatted text into replaced files in two stages. NewVersion takes one file through begin,
 * write and finish, and leaves a closed temporary file described by a Replacement. put_in_place
 * then takes a batch of those through syncing, swapping names and syncing directories, in that
 * order, so no name leads to contents that have not been synced. NewVersion reports failure as
 * returned text, empty for success, while put_in_place stores a file's failure in its Replacement
 * and returns only directory messages.
 */
#include "veltfmt/replacement.h"

#include <algorithm>

#include "replace/paths.h"
#include "replace/replace_file.h"
#include "veltfmt/messages.h"
#include "veltfmt/ordered_jobs.h"

namespace velt {
namespace {

/// Writes in pieces: the host's writer copies what it is given.
constexpr std::size_t write_piece = 1 << 20;

// Stops at the first error, with the earlier pieces already written, so the caller has to discard
// the file. A text of 2,500,000 bytes goes out as 1,048,576, 1,048,576 and 402,848 bytes; an empty
// one makes no call and succeeds.
int write_text(FileSystem& host, Handle handle, std::string_view text) {
  for (std::size_t at = 0; at < text.size(); at += write_piece) {
    const std::size_t count = std::min(write_piece, text.size() - at);
    if (const int error = host.write(handle, std::span(text.data() + at, count)); error != ok) {
      return error;
    }
  }
  return ok;
}

std::string refusal_to_replace(FileSystem& host, int error) {
  return error == access_denied
             ? "not writable by this user; not changed"
             : "cannot be replaced: " + describe_error(host, error) + "; not changed";
}

}  // namespace

SharedDirectory open_shared_directory(FileSystem& host, std::string_view path, int& error) {
  Handle handle = no_handle;
  error = host.open_directory(path, handle);
  if (error != ok) return nullptr;
  return std::make_shared<const OpenDirectory>(host, handle);
}

std::string NewVersion::begin(const FileInTree& file, Handle source, const FileIdentity& read) {
  read_ = read;
  // Kept before anything is made, because abandon() finds the directory of the temporary file
  // through file_.
  file_ = file;
  if (read.links > 1) {
    return fail("has " + std::to_string(read.links) +
                " hard links; not changed (a new version would part them)");
  }
  const Handle directory = file.directory->handle();
  // Asked before the temporary file is created, so that a refusal leaves nothing to remove.
  if (const int error = host_.may_replace_at(directory, file.name); error != ok) {
    return fail(refusal_to_replace(host_, error));
  }
  if (const int error = host_.create_temporary_at(directory, file.name, temporary_, handle_);
      error != ok) {
    // Nothing was created, so both members are reset before fail() calls abandon(), which would
    // otherwise close a handle or remove a name that is not this object's.
    handle_ = no_handle;
    temporary_.clear();
    return fail("cannot make a temporary file beside it: " + describe_error(host_, error) +
                "; not changed");
  }
  // The attributes go on while the file is still empty, before write() puts any text in it. From
  // here on a failure has something to undo: fail() closes the temporary file and removes it.
  if (const int error = host_.give_attributes(source, handle_, 0); error != ok) {
    return fail(error == access_denied
                    ? "its owner, group or access list cannot be kept by this user; not changed"
                    : "its owner and permissions cannot be kept: " + describe_error(host_, error) +
                          "; not changed");
  }
  return {};
}

std::string NewVersion::write(std::string_view bytes) {
  // After a failure handle_ is no_handle, so nothing more may be written through it.
  if (!failure_.empty()) return failure_;
  if (const int error = write_text(host_, handle_, bytes); error != ok) {
    return fail("cannot write the new version: " + describe_error(host_, error) + "; not changed");
  }
  return {};
}

std::string NewVersion::finish(Replacement& replacement) {
  if (!failure_.empty()) return failure_;
  FileIdentity written;
  // The identity is read through the handle, so this has to come before the close.
  const int looked = host_.identify(handle_, written);
  const int closed = host_.close(handle_);
  // Cleared before either result is checked: the abandon() inside fail() then does not close the
  // handle a second time, but still removes the file by its name.
  handle_ = no_handle;
  if (looked != ok) {
    return fail("cannot look at the new version: " + describe_error(host_, looked) +
                "; not changed");
  }
  // A close can report a write error that no earlier write did, so its result counts as one.
  if (closed != ok) {
    return fail("cannot write the new version: " + describe_error(host_, closed) + "; not changed");
  }
  replacement = Replacement{std::move(file_), std::move(temporary_), read_, written, {}};
  // A moved-from string need not be empty. Clearing it keeps abandon(), which the destructor
  // calls, away from a file that now belongs to the replacement, and from file_.directory, which
  // the move left null.
  temporary_.clear();
  return {};
}

// Can be called repeatedly: each half resets its member, so a second call finds nothing to do.
// Errors are dropped, since the reason worth reporting is the one that led here.
void NewVersion::abandon() {
  if (handle_ != no_handle) {
    (void)host_.close(handle_);
    handle_ = no_handle;
  }
  if (!temporary_.empty()) {
    (void)host_.remove_at(file_.directory->handle(), temporary_);
    temporary_.clear();
  }
}

std::string NewVersion::fail(std::string why) {
  abandon();
  // A non-empty failure_ is what makes write() and finish() return early.
  failure_ = std::move(why);
  return failure_;
}

namespace {

// Names the temporary file the way the user named the original. With a temporary called t1,
// src/a.bas gives src/t1, and a plain a.bas gives t1 without a leading "./".
std::string shown_temporary(const Replacement& replacement) {
  const std::string directory = parts_of_path(replacement.file.path).directory;
  return shown_name(directory == "." && replacement.file.path.find('/') == std::string::npos
                        ? replacement.temporary
                        : directory + "/" + replacement.temporary);
}

void give_up(FileSystem& host, Replacement& replacement, std::string failure) {
  replacement.failure = std::move(failure);
  (void)host.remove_at(replacement.file.directory->handle(), replacement.temporary);
}

/// Puts one new version in its file's place, where that is still the file read; true when it
/// did.
bool put_one_in_place(FileSystem& host, Replacement& replacement) {
  // Both identities go along: `read` tells whether the name still leads to the file that was
  // formatted, `written` whether the temporary file is still the one made here.
  const NewVersionAt version{replacement.file.directory->handle(),
                             replacement.file.name,
                             replacement.read,
                             Links::not_followed,
                             replacement.temporary,
                             replacement.written};
  const PlacingResult placed = put_new_version_in_place(host, version);
  using Outcome = PlacingResult::Outcome;
  switch (placed.outcome) {
    case Outcome::replaced:
      // The one case that sets `failure` and still returns true: the name has changed, so the
      // directory needs its sync all the same.
      if (placed.old_file_left) {
        replacement.failure =
            "replaced, but its old version is left as " + shown_temporary(replacement);
      }
      return true;
    case Outcome::changed_meanwhile:
      if (placed.new_version_kept) {
        give_up(host, replacement,
                "changed by another program while being formatted; left as it is");
      } else {
        // A second save came to stand under the temporary's name: it is nobody's to remove.
        replacement.failure =
            "changed by another program while being formatted; left as it is, and the file "
            "now named " +
            shown_temporary(replacement) + " was left there too";
      }
      return false;
    case Outcome::new_version_taken:
      // Not ours any more: whoever put it there may have a use for it.
      replacement.failure = "its temporary file " + shown_temporary(replacement) +
                            " was replaced by another program; not changed";
      return false;
    case Outcome::failed: break;
  }
  give_up(host, replacement,
          "cannot be replaced: " + describe_error(host, placed.error) + "; not changed");
  return false;
}

}  // namespace

// An empty result does not mean that every file was replaced; the caller must also look at the
// `failure` of each replacement.
std::vector<std::string> put_in_place(FileSystem& host, std::span<Replacement* const> replacements,
                                      int jobs) {
  std::vector<FileAt> temporaries;
  for (const Replacement* replacement : replacements) {
    temporaries.push_back({replacement->file.directory->handle(), replacement->temporary});
  }
  // One error stands for the whole batch and does not tell which file it concerns, so all are
  // given up before any name has changed.
  if (const int error = host.sync_files_at(temporaries); error != ok) {
    for (Replacement* replacement : replacements) {
      give_up(host, *replacement,
              "the new version cannot be made durable: " + describe_error(host, error) +
                  "; not changed");
    }
    return {};
  }
  std::vector<const Replacement*> directories;  // one file of each directory changed
  std::size_t next = 0;
  // The middle callback works on its own replacement alone. `next` and `directories` have no lock,
  // so the first and last callbacks must not overlap with themselves.
  run_in_order<Replacement*, bool>(
      jobs,
      [&](Replacement*& replacement) {
        if (next == replacements.size()) return false;
        replacement = replacements[next++];
        return true;
      },
      [&](int, Replacement*& replacement) { return put_one_in_place(host, *replacement); },
      [&](Replacement*& replacement, bool& replaced) {
        if (!replaced) return;
        // Compares the shared pointers, not the paths. Three replaced files, two of them sharing
        // one OpenDirectory, leave two entries and so two syncs.
        const auto same_directory = [&](const Replacement* other) {
          return other->file.directory == replacement->file.directory;
        };
        if (std::none_of(directories.begin(), directories.end(), same_directory)) {
          directories.push_back(replacement);
        }
      });
  std::vector<std::string> failures;
  for (const Replacement* replacement : directories) {
    // The files are already replaced here, so a failed sync is reported for the directory alone
    // and the remaining directories are still tried.
    if (const int error = host.sync_directory_at(replacement->file.directory->handle());
        error != ok) {
      const std::string directory = shown_name(parts_of_path(replacement->file.path).directory);
      failures.push_back(directory + (error == not_supported
                                          ? ": it may be entered but not listed, and so cannot "
                                            "be synced: the new names in it are durable once the "
                                            "system writes it out"
                                          : ": the new names in it cannot be made durable: " +
                                                describe_error(host, error)));
    }
  }
  return failures;
}

}  // namespace velt
