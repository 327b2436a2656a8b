#pragma once
// The command line of veltfmt: GNU-style options, parsed without the C library's getopt so that
// every host parses it the same way.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/format_source.h"
#include "settings/layout_options.h"

namespace velt {

struct Options {
  bool write = false;  ///< -w: rewrite the files that change
  bool list = false;   ///< -l, and -c: print the names of the files that change
  bool diff = false;   ///< -d: print a unified diff
  bool check = false;  ///< -c: exit 1 when a file would change
  bool null = false;   ///< -z: the names -l prints end with NUL and are written as they are
  /// The layout options given: -i (which also means blanks), -t, --labels, --continuation,
  /// -s, --flat-procedures and --strict, the last of each counting; unset: from .editorconfig,
  /// or the default.
  LayoutChoices layout;
  int jobs = 0;  ///< -j; 0: as many as pay for themselves, up to one for each processor
  std::optional<std::string> stdin_filename;
  /// From --lines: lay out only these lines of each file; empty: every line.
  std::vector<LineRange> lines;
  /// From --exclude: patterns of the paths left out, as in a .gitignore file.
  std::vector<std::string> excludes;
  /// Files and directories in the order given; "-" is standard input. Empty: standard input.
  std::vector<std::string> paths;
  bool lsp = false;  ///< --lsp: a language server on standard input and output
  bool help = false;
  bool version = false;
};

inline constexpr int most_jobs = 1024;

struct ParsedCommandLine {
  Options options;
  /// Why the command line is not one veltfmt can run, for "veltfmt: ERROR"; empty when it is.
  std::string error;
};

/// Reads the arguments after the program name. Options may come after paths, unless `--` ends
/// them; short options may be bundled (`-wl`, `-i4`); a long one may be shortened to any
/// prefix that no other shares, and takes its value after `=` or as the next argument (an on/off
/// option takes one after `=` only: `--tabs=false`). Options
/// that cannot go together (-w with -c or -d, -w on standard input, "-" twice), an unknown
/// option, a missing or malformed value all give an error and otherwise default options.
ParsedCommandLine parse_command_line(std::span<const std::string> arguments);

}  // namespace velt
