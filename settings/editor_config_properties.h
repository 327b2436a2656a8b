#pragma once
// What the .editorconfig files above a file say of it: each property that a section matching
// the file sets, with the value as written and where it was written, for the layout settings to
// take and for messages that name the file and the line.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace velt {

/// A property's value, as the last section that matched the file set it.
struct EditorConfigValue {
  std::string value;  ///< as written, blanks around it removed; values are compared in lower case
  std::string file;   ///< the .editorconfig file that set it, as a path for messages
  std::size_t line = 0;  ///< 1-based line in that file
};

/// Why an .editorconfig file above the file was not used, or not all of it.
struct EditorConfigProblem {
  std::string file;      ///< the .editorconfig file, as a path for messages
  std::size_t line = 0;  ///< 1-based line the problem is at; 0 for the whole file
  std::string message;   ///< such as "larger than 1 MB; not used"
};

/// The properties that apply to one file, by their names in lower case, and the problems met on
/// the way (each told once per .editorconfig file by whoever reports them).
struct EditorConfigProperties {
  std::map<std::string, EditorConfigValue> values;
  std::vector<EditorConfigProblem> problems;
};

}  // namespace velt
