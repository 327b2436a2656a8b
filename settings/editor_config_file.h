#pragma once
// One .editorconfig file, read from its text: whether it is the root, its sections in order,
// each with its glob and its properties, and the lines that are none of these.
//
// A line is blank, a comment (its first non-blank character "#" or ";"), a section header
// "[glob]", or a property "name = value". Blanks around names and values are removed, names are
// taken in lower case, values as written; a "#" or ";" after a blank ends a value (the rest is
// a comment). Properties before the first section belong to no section; of them only
// `root = true` means anything. Lines end at LF, CR LF or a lone CR; a byte order mark at the
// start is skipped.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/glob.h"

namespace velt {

struct EditorConfigProperty {
  std::string name;  ///< in lower case
  std::string value;
  std::size_t line = 0;
};

struct EditorConfigSection {
  std::string glob_text;     ///< as written between the brackets
  std::optional<Glob> glob;  ///< nothing where it nests too deep: it then matches no file
  std::size_t line = 0;
  std::vector<EditorConfigProperty> properties;
};

/// A line that is not used, and why.
struct EditorConfigBadLine {
  std::size_t line = 0;  ///< 1-based
  std::string message;   ///< such as "not a section, a property or a comment; left out"
};

struct EditorConfigFile {
  bool root = false;
  std::vector<EditorConfigSection> sections;
  std::vector<EditorConfigBadLine> bad_lines;  ///< in order of their lines
};

EditorConfigFile parse_editor_config(std::string_view text);

/// Whether `relative_path` (the file's path from the folder that holds the .editorconfig, "/"
/// between its parts) is in `section`.
bool section_matches(const EditorConfigSection& section, std::string_view relative_path);

}  // namespace velt
