#pragma once
// What .editorconfig files said of a file, as lines that tests compare.

#include <string>
#include <vector>

#include "settings/editor_config_properties.h"

namespace velt {

/// Each value as "name=value @file:line", each problem as "file:line: message".
inline std::vector<std::string> summary(const EditorConfigProperties& properties) {
  std::vector<std::string> lines;
  for (const auto& [name, value] : properties.values) {
    lines.push_back(name + "=" + value.value + " @" + value.file + ":" +
                    std::to_string(value.line));
  }
  for (const EditorConfigProblem& problem : properties.problems) {
    lines.push_back(problem.file + ":" + std::to_string(problem.line) + ": " + problem.message);
  }
  return lines;
}

}  // namespace velt
