#pragma once
// The command line as the shell split it into words: what a Unix user may mean by it, beside the
// DOS command tail that decides the run.

#include <span>
#include <string>
#include <vector>

namespace velt {

struct Arguments {
  std::string first_word;          ///< the first of all words, options included
  std::vector<std::string> names;  ///< the words that are not options (those start with "/")
  bool asks_for_help = false;      ///< the first word is "--help" or "-h"
  bool asks_for_version = false;   ///< the first word is "--version"
};

Arguments arguments_from(std::span<const std::string> words);

/// What to type instead of `path`, a host path that the DOS name does not reach: a DOS name
/// that leads to it where there is one, and the formatter for files as they are.
std::string what_to_type_for(const std::string& path);

/// The help screen: both programs' purpose and velt's options, with Unix line ends.
extern const char* const help_text;

}  // namespace velt
