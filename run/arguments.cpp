/*
 * Sorts the shell's words into names and Unix-style options, and composes the commands that velt
 * suggests to a user. arguments_from walks the words once, handing Unix options to
 * take_unix_option, which may consume two words, while it builds the same line in DOS form.
 * Separately, what_to_type_for turns a host path into a velt command where the DOS naming rules
 * allow one, and adds the veltfmt command in any case. Nothing here decides the options of a run;
 * the results serve messages and checks of the name.
 */
#include "run/arguments.h"

#include <algorithm>
#include <string_view>

#include "ascii/ascii.h"

namespace velt {
namespace {

// Limits the stem alone and also the whole typed name with its directories, because the run takes
// its base name from the first eight characters of the tail.
constexpr std::size_t base_name_limit = 8;

bool is_option(const std::string& word) { return word.starts_with('/'); }

/// The velt command that reaches `path`, or "" where none does: its stem must be a DOS name's,
/// its extension .BAS, and the name typed must fit the eight characters that count.
std::string velt_command_for(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash);
  const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = file.rfind('.');
  // The last dot counts, so "A.B.BAS" passes here with the stem "A.B" and is turned down below for
  // the dot inside it.
  if (dot == std::string::npos || ascii::upper(file.substr(dot)) != ".BAS") return {};
  const std::string stem = ascii::upper(file.substr(0, dot));
  const bool plain_stem = !stem.empty() && stem.size() <= base_name_limit &&
                          stem.find_first_of(". /\\*?") == std::string::npos;
  if (!plain_stem) return {};
  if (directory.empty()) return "velt " + stem;
  std::string dos = ascii::upper(directory);
  std::replace(dos.begin(), dos.end(), '/', '\\');
  dos += '\\' + stem;
  // A dot would cut the base name short, so "../a.bas" ("..\A") goes to the cd form. "src/a.bas"
  // becomes "SRC\A", five characters, and gives velt 'SRC\A'; "source/demo.bas" becomes
  // "SOURCE\DEMO", eleven characters, and gives (cd 'source' && velt DEMO).
  if (dos.size() <= base_name_limit && dos.find_first_of(". ") == std::string::npos) {
    // The quotes keep the shell from taking the backslash as an escape.
    return "velt '" + dos + "'";
  }
  return "(cd '" + directory + "' && velt " + stem + ")";  // the name is too long from here
}

/// `word` as a shell takes it back: in single quotes where it has more than letters, digits
/// and "._/:-".
std::string shell_word(const std::string& word) {
  // An empty word is not plain: without its quotes it would vanish from the command line.
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return ascii::is_letter(c) || ascii::is_digit(c) ||
           std::string_view("._/:-").find(c) != std::string_view::npos;
  });
  return plain ? word : "'" + word + "'";
}

// A lone "-" is left to count as a name.
bool is_unix_option(const std::string& word) { return word.size() > 1 && word.starts_with('-'); }

bool is_number(const std::string& word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), ascii::is_digit);
}

bool names_the_step(const std::string& word) {
  return word == "-i" || word == "-I" || word == "--indent";
}

bool names_separators(const std::string& word) {
  return word == "-s" || word == "-S" || word == "--separators";
}

/// The step given in the same word: "-i4", "--indent=4"; "" where there is none.
std::string step_in_word(const std::string& word) {
  for (const char* prefix : {"-i", "-I", "--indent="}) {
    // The min keeps substr within the word: "-s" is shorter than "--indent=", and a start past the
    // end would throw.
    const std::string rest = word.substr(std::min(word.size(), std::string(prefix).size()));
    if (word.starts_with(prefix) && is_number(rest)) return rest;
  }
  return {};
}

/// Takes the Unix option at `words[at]`, and the number after it where it names the step;
/// returns how many words it took.
std::size_t take_unix_option(std::span<const std::string> words, std::size_t at,
                             UnixOption& option) {
  const std::string& word = words[at];
  option.typed = word;
  // A bare "-i" yields no step in the word itself and so reaches the last branch, which looks at
  // the next word. If that is no number, as in "-i DEMO", only "-i" is taken, `dos` stays empty,
  // and DEMO is still read as a name.
  if (names_separators(word)) {
    option.dos = "/S";
  } else if (const std::string step = step_in_word(word); !step.empty()) {
    option.dos = "/I:" + step;
  } else if (names_the_step(word) && at + 1 < words.size() && is_number(words[at + 1])) {
    option.typed.append(" ").append(words[at + 1]);
    option.dos = "/I:" + words[at + 1];
    return 2;
  }
  return 1;
}

}  // namespace

Arguments arguments_from(std::span<const std::string> words) {
  Arguments arguments;
  std::string dos_form = "velt";
  for (std::size_t at = 0; at < words.size();) {
    const std::string& word = words[at];
    // The first word is exempt: velt reads it as the file's name even when it starts with "-", so
    // "-h" ends up in `names`.
    if (at > 0 && is_unix_option(word)) {
      UnixOption option;
      at += take_unix_option(words, at, option);
      // An option without a DOS form is left out of the suggested line but still recorded, so that
      // the message can name it.
      if (!option.dos.empty()) dos_form.append(" ").append(option.dos);
      arguments.unix_options.push_back(std::move(option));
      continue;
    }
    // DOS options such as "/S" are no names, yet they stay in the suggested line at their own
    // place.
    if (!is_option(word)) arguments.names.push_back(word);
    dos_form.append(" ").append(shell_word(word));
    ++at;
  }
  if (!arguments.unix_options.empty()) arguments.dos_form = dos_form;
  arguments.words.assign(words.begin(), words.end());
  // An empty span has no front() to look at; the defaults then stand.
  if (!words.empty()) {
    arguments.first_word = words.front();
    arguments.asks_for_help = words.front() == "--help";
    arguments.asks_for_version = words.front() == "--version";
  }
  return arguments;
}

// For "src/a.bas" this gives: velt 'SRC\A', or veltfmt -w 'src/a.bas'. For "a.txt", which no DOS
// name reaches, only the veltfmt part remains.
std::string what_to_type_for(const std::string& path) {
  std::string advice;
  const std::string command = velt_command_for(path);
  if (!command.empty()) advice += command + ", or ";
  return advice + "veltfmt -w '" + path + "'";
}

// The run prints this only when no source of the DOS name made from "--help" exists. The default
// step and the eight characters are repeated here as text, so a change to those constants must be
// made here too.
const char* const help_text =
    "Usage: velt FILE [/I:n] [/S]\n"
    "Re-indent one Quick BASIC source file in place, in the DOS text format and by the DOS\n"
    "rules, byte for byte: CR LF line ends, Ctrl-Z ends the data, at most 255 bytes a line;\n"
    "the result begins with an empty line and has no final line end.\n"
    "\n"
    "  FILE    the source, named as on DOS: letter case does not matter, only the first\n"
    "          eight characters count, the extension is always .BAS, and directories are\n"
    "          separated by '\\' (velt 'SRC\\PROG'); a '/' starts an option\n"
    "  /I:n    indent by n blanks per block level, one digit 0 to 9 (default 2)\n"
    "  /S      a comment line of dashes before and after every SUB and FUNCTION header\n"
    "\n"
    "The result goes through the work file FILE.LST, which takes the source's place once it\n"
    "is complete and synced. Files with Unix (LF) line ends are refused (error 13).\n"
    "\n"
    "veltfmt formats files as they are, for today's editors and CI: it keeps each file's\n"
    "own line ends and bytes, reads statements, takes many files and directories, standard\n"
    "input, --check and --diff (see veltfmt --help).\n";

}  // namespace velt
