#pragma once
// What the work on one file or on standard input came to: its output, its messages, its status
// and, with -w, its new version waiting to take its place.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "settings/editor_config_properties.h"
#include "veltfmt/replacement.h"

namespace velt {

inline constexpr int status_changes = 1;
inline constexpr int status_error = 2;

struct Report {
  std::string output;    ///< for standard output
  std::string messages;  ///< for standard error, whole lines
  int status = 0;
  /// With -w: the new version, written and waiting to take the file's place.
  std::optional<Replacement> replacement;
  std::string path;  ///< the name as given or found, for what -l prints after the rename
  std::optional<FileIdentity> file;  ///< what the path led to, for telling a file reached twice
  bool out_of_memory = false;        ///< the work found no memory; the message is still to be made
  /// What its .editorconfig files could not give, told at its turn unless told before.
  std::vector<EditorConfigProblem> editor_config_problems;
};

/// Adds "NAME: WHY" to the messages of `report`, and makes it an error.
void fail(Report& report, std::string_view name, std::string_view why);

/// Marks `report` as that of a task that found no memory, asking for none: its message is
/// made at its turn, on the calling thread, where the memory may be back.
void found_no_memory(Report& report);

/// The message of a task that found no memory, given at its turn.
inline constexpr std::string_view out_of_memory_words = "not changed: out of memory";

}  // namespace velt
