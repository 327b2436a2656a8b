#include "replace/replace_file.h"

namespace velt {
namespace {

using Outcome = PlacingResult::Outcome;

/// Whether `name` of the version's directory is the file `expected`: its contents the same, or
/// with `whole`, its status too. A name that cannot be looked at gives the host's error.
int compare(FileSystem& host, const NewVersionAt& version, std::string_view name, Links links,
            const FileIdentity& expected, bool whole, bool& same) {
  FileIdentity now;
  const int error = host.identify_at(version.directory, name, links, now);
  if (error == file_not_found) {
    same = false;  // gone: no longer the file that was there
    return ok;
  }
  same = whole ? now == expected : now.same_contents(expected);
  return error;
}

PlacingResult replaced(FileSystem& host, const NewVersionAt& version) {
  PlacingResult result{Outcome::replaced};
  result.old_file_left = host.remove_at(version.directory, version.name) != ok;
  return result;
}

/// What came out under the new version's name is not the file read (a save landed between the
/// check and the swap), or cannot be looked at: the swap is undone, so that the file's name
/// leads to what it led to before.
PlacingResult swap_back(FileSystem& host, const NewVersionAt& version, int looked) {
  if (const int error = host.exchange_at(version.directory, version.name, version.target);
      error != ok) {
    // The new version keeps the file's name, and the save stands under the new version's.
    return {Outcome::failed, error};
  }
  if (looked != ok) return {Outcome::failed, looked};
  // Ours only where it is the very file written, by its number: a second save may have come
  // to stand under that name meanwhile.
  FileIdentity now;
  PlacingResult result{Outcome::changed_meanwhile};
  result.new_version_kept =
      host.identify_at(version.directory, version.name, Links::not_followed, now) == ok &&
      now.same_file(version.written);
  return result;
}

}  // namespace

PlacingResult put_new_version_in_place(FileSystem& host, const NewVersionAt& version) {
  bool same = false;
  if (const int error =
          compare(host, version, version.target, version.target_links, version.read, true, same);
      error != ok) {
    return {Outcome::failed, error};
  }
  if (!same) return {Outcome::changed_meanwhile, ok, true};
  FileIdentity new_version;
  if (const int error =
          host.identify_at(version.directory, version.name, Links::not_followed, new_version);
      error != ok && error != file_not_found) {
    return {Outcome::failed, error};
  } else if (error != ok || !new_version.same_file(version.written)) {
    return {Outcome::new_version_taken};
  }
  const int error = host.exchange_at(version.directory, version.name, version.target);
  if (error == not_supported) {
    if (const int refused = host.rename_at(version.directory, version.name, version.target);
        refused != ok) {
      return {Outcome::failed, refused};
    }
    return {Outcome::replaced};
  }
  if (error != ok) return {Outcome::failed, error};
  // The swap changed both files' status times: only the contents' marks can be compared.
  const int looked =
      compare(host, version, version.name, version.target_links, version.read, false, same);
  if (looked != ok || !same) return swap_back(host, version, looked);
  return replaced(host, version);
}

}  // namespace velt
