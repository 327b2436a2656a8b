#pragma once
// One resolution of a file's layout for every front end. Weakest first: the defaults, the
// editor's request, the file's own convention, its .editorconfig files, then what the user gave
// (the command line, the server's settings, the page's controls).

#include <array>
#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "settings/editor_config_properties.h"
#include "settings/layout_options.h"

namespace velt {

/// Where the layout of one file comes from.
struct LayoutSources {
  LayoutChoices request;  ///< what the editor asks for (its tab size): the server alone has it
  std::string_view text;  ///< the file, or its first piece, for its own convention
  const EditorConfigProperties* editor_config = nullptr;  ///< none: not looked up
  LayoutChoices given;                                    ///< the user's options
};

struct ResolvedLayout {
  Layout layout;
  /// What to tell of the .editorconfig files: those that could not be read, and each value that
  /// would count were it one its property takes (it is not used).
  std::vector<EditorConfigProblem> problems;
  /// For each option, the .editorconfig value it was taken from, or none; they point into the
  /// sources' properties.
  std::array<const EditorConfigValue*, layout_option_count> origins{};
};

/// The layout the file's own text keeps to, for what nothing stronger says: nothing yet.
LayoutChoices file_convention(std::string_view text);

ResolvedLayout resolve_layout(const LayoutSources& sources);

/// Whether `given` settles every option that .editorconfig files could set, so that they need
/// not be looked up (an indentation of tabs needs no size).
bool settles_editor_config(const LayoutChoices& given);

/// "FILE:LINE: MESSAGE", or "FILE: MESSAGE" for a whole file; `file` as the front end shows it.
std::string problem_text(const EditorConfigProblem& problem, std::string_view file);

/// The problems told so far, so that each is told once however many files it concerns; on one
/// thread.
class ProblemsTold {
 public:
  /// Whether `problem` is told for the first time; it counts as told from now on.
  bool first_time(const EditorConfigProblem& problem);

 private:
  std::set<std::tuple<std::string, std::size_t, std::string>> told_;
};

}  // namespace velt
