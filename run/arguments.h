#pragma once
// The command line as the shell split it into words: what a Unix user may mean by it, beside the
// DOS command tail that decides the run.

#include <span>
#include <string>
#include <vector>

namespace velt {

/// An option written the Unix way after the first word ("-i 4", "--indent=4", "-s"), with the
/// word that gives its value where that stands apart.
struct UnixOption {
  std::string typed;  ///< as typed, its words joined by a blank
  std::string dos;    ///< the same option the DOS way ("/I:4", "/S"); "" where velt has none
};

struct Arguments {
  std::vector<std::string> words;  ///< every word, as the shell split them
  std::string first_word;          ///< the first of all words, options included
  /// The words that are not options (those start with "/", or after the first word with "-").
  std::vector<std::string> names;
  std::vector<UnixOption> unix_options;
  /// The command line the DOS way: the first word, then every other with its Unix options
  /// written as velt's ("velt T /I:4 /S"); set where there are Unix options.
  std::string dos_form;
  bool asks_for_help = false;     ///< the first word is "--help"
  bool asks_for_version = false;  ///< the first word is "--version"
};

Arguments arguments_from(std::span<const std::string> words);

/// What to type instead of `path`, a host path that the DOS name does not reach: a DOS name
/// that leads to it where there is one, and the formatter for files as they are.
std::string what_to_type_for(const std::string& path);

/// The help screen: both programs' purpose and velt's options, with Unix line ends.
extern const char* const help_text;

}  // namespace velt
