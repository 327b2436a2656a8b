#include "host/replace_file.h"

namespace velt {
namespace {

using Outcome = PlacingResult::Outcome;

bool still_the_file_read(Host& host, const NewVersionAt& version) {
  FileIdentity now;
  return host.identify_at(version.directory, version.target, version.target_links, now) == ok &&
         now == version.read;
}

bool still_the_new_version(Host& host, const NewVersionAt& version) {
  FileIdentity now;
  return host.identify_at(version.directory, version.name, Links::not_followed, now) == ok &&
         now.same_file(version.written);
}

/// After the swap: whether the file that came out is the one read. The swap itself changed its
/// status time, so only its contents' marks are compared.
bool swapped_out_the_file_read(Host& host, const NewVersionAt& version) {
  FileIdentity now;
  return host.identify_at(version.directory, version.name, version.target_links, now) == ok &&
         now.same_contents(version.read);
}

PlacingResult replaced(Host& host, const NewVersionAt& version) {
  PlacingResult result{Outcome::replaced};
  result.old_file_left = host.remove_at(version.directory, version.name) != ok;
  return result;
}

/// A save landed between the check and the swap: the swap is undone, so that the file's name
/// leads to that save again.
PlacingResult swap_back(Host& host, const NewVersionAt& version) {
  if (const int error = host.exchange_at(version.directory, version.name, version.target);
      error != ok) {
    // The new version keeps the file's name, and the save stands under the new version's.
    return PlacingResult{Outcome::failed, error};
  }
  PlacingResult result{Outcome::changed_meanwhile};
  result.new_version_kept = still_the_new_version(host, version);
  return result;
}

}  // namespace

PathParts parts_of_path(std::string_view path) {
#ifdef _WIN32
  const std::size_t separator = path.find_last_of("/\\:");
  const bool keeps_separator = separator != std::string_view::npos &&
                               (separator == 0 || path[separator] == ':' ||
                                (separator == 2 && path[1] == ':'));
#else
  const std::size_t separator = path.rfind('/');
  const bool keeps_separator = separator == 0;
#endif
  if (separator == std::string_view::npos) return {".", std::string(path)};
  // The root keeps its separator ("/", "C:\\"), which is what names it.
  const std::size_t directory_length = keeps_separator ? separator + 1 : separator;
  return {std::string(path.substr(0, directory_length)), std::string(path.substr(separator + 1))};
}

PlacingResult put_new_version_in_place(Host& host, const NewVersionAt& version) {
  if (!still_the_file_read(host, version)) return {Outcome::changed_meanwhile, ok, true};
  if (!still_the_new_version(host, version)) return {Outcome::new_version_taken};
  const int error = host.exchange_at(version.directory, version.name, version.target);
  if (error == not_supported) {
    if (const int refused = host.rename_at(version.directory, version.name, version.target);
        refused != ok) {
      return {Outcome::failed, refused};
    }
    return {Outcome::replaced};
  }
  if (error != ok) return {Outcome::failed, error};
  if (!swapped_out_the_file_read(host, version)) return swap_back(host, version);
  return replaced(host, version);
}

}  // namespace velt
