/*
 * Answers read_in from a map that add fills; each file added takes a new number, reported as its
 * identity, so one given again counts as changed even at the same size.
 */
#include "settings/given_editor_config_folders.h"

#include <utility>

namespace velt {

void GivenEditorConfigFolders::add(std::string_view folder, std::uint64_t size, std::string text) {
  // The text can go because read_in refuses such a file by its size alone; exactly 1048576 bytes
  // is still kept.
  if (size > largest_editor_config) text.clear();
  given_.insert_or_assign(std::string(folder), Given{size, std::move(text), ++added_});
}

EditorConfigFolders::Found GivenEditorConfigFolders::read_in(
    std::string_view folder, const std::optional<FileIdentity>& known) {
  Found found;
  const auto at = given_.find(folder);
  if (at == given_.end()) return found;
  const Given& given = at->second;
  found.identity.file = given.number;
  found.identity.size = given.size;
  if (known && found.identity.same_contents(*known)) {
    found.outcome = Found::Outcome::unchanged;
  } else if (given.size > largest_editor_config) {
    found.outcome = Found::Outcome::refused;
    found.problem = too_large_to_use;
  } else {
    found.outcome = Found::Outcome::text;
    found.text = given.text;
  }
  return found;
}

}  // namespace velt
