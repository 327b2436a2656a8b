/*
 * Turns the program's arguments into Options, or into one error message and default options.
 * read_words() goes through the arguments once, finds each option in a table built at startup, and
 * has apply() check its value and store it. Only when all words are read does conflict_in() look
 * at combinations, so the order of options does not matter to it. The helpers report a fault by
 * their result and put its words in `error`, and the first fault ends the parse.
 */
#include "veltfmt/options.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <utility>
#include <vector>

#include "veltfmt/exclusion.h"

namespace velt {
namespace {

// All layout options share the one name `layout`; KnownOption::layout tells them apart.
enum class Name {
  write,
  list,
  diff,
  check,
  null,
  layout,
  jobs,
  stdin_filename,
  lines,
  exclude,
  lsp,
  help,
  version,
};

/// Whether an option takes a value: on/off options take one only after `=`.
enum class Takes : unsigned char { nothing, value, on_off };

struct KnownOption {
  Name name;
  char short_name;  ///< 0: none
  std::string_view long_name;
  Takes takes;
  LayoutOption layout = LayoutOption::indent;  ///< for Name::layout
};

constexpr KnownOption options_before_layout[] = {
    {Name::write, 'w', "write", Takes::nothing}, {Name::list, 'l', "list", Takes::nothing},
    {Name::diff, 'd', "diff", Takes::nothing},   {Name::check, 'c', "check", Takes::nothing},
    {Name::null, 'z', "null", Takes::nothing},
};
constexpr KnownOption options_after_layout[] = {
    {Name::jobs, 'j', "jobs", Takes::value},
    {Name::stdin_filename, 0, "stdin-filename", Takes::value},
    {Name::lines, 0, "lines", Takes::value},
    {Name::exclude, 0, "exclude", Takes::value},
    {Name::lsp, 0, "lsp", Takes::nothing},
    {Name::help, 0, "help", Takes::nothing},
    {Name::version, 0, "version", Takes::nothing},
};

/// Every option, in the order the help lists them: the layout options from their table.
std::vector<KnownOption> every_option() {
  std::vector<KnownOption> every(std::begin(options_before_layout),
                                 std::end(options_before_layout));
  for (const LayoutOptionRow& row : layout_option_rows()) {
    // A row without a long name cannot be given on the command line. Left in, it would also match
    // the empty word of "--=x" in long_option().
    if (row.long_option.empty()) continue;
    every.push_back({Name::layout, row.short_option, row.long_option,
                     row.kind == ValueKind::on_off ? Takes::on_off : Takes::value, row.option});
  }
  every.insert(every.end(), std::begin(options_after_layout), std::end(options_after_layout));
  return every;
}

// Built during static initialization and constant from then on, so pointers to its elements stay
// good. Parsing must not be called from another source file's static initializers, which may run
// before this one.
const std::vector<KnownOption> known_options = every_option();

const KnownOption* short_option(char letter) {
  for (const KnownOption& known : known_options) {
    if (known.short_name == letter) return &known;
  }
  return nullptr;
}

/// The long option `word` (without "--" and "=value") names: the exact one, or the only one
/// it begins; `error` says why there is none.
const KnownOption* long_option(std::string_view word, std::string& error) {
  // Exact names are tried first: a name that also begins a longer one would otherwise be called
  // ambiguous.
  for (const KnownOption& known : known_options) {
    if (known.long_name == word) return &known;
  }
  const KnownOption* found = nullptr;
  std::string candidates;
  int matches = 0;
  for (const KnownOption& known : known_options) {
    // An empty word, as from "--=x", begins every name; skipping it makes the option unrecognized
    // instead of ambiguous. "--li" begins both "list" and "lines", so the error names both.
    if (word.empty() || !known.long_name.starts_with(word)) continue;
    found = &known;
    ++matches;
    candidates += " '--" + std::string(known.long_name) + "'";
  }
  if (matches == 1) return found;
  error = matches == 0
              ? "unrecognized option '--" + std::string(word) + "'"
              : "option '--" + std::string(word) + "' is ambiguous; possibilities:" + candidates;
  return nullptr;
}

/// A whole number from `low` to `high` written in decimal digits, nothing else.
std::optional<int> number_in_range(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars() stops at the first byte it cannot use, so comparing `end` refuses "4x", and its
  // error code refuses a number too large for an int. It accepts a minus sign, which leaves
  // negative numbers to the check against `low`.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < low ||
      value > high) {
    return std::nullopt;
  }
  return value;
}

/// A line number from 1 on, in decimal digits.
std::optional<std::size_t> line_number(std::string_view text) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value == 0) {
    return std::nullopt;
  }
  return value;
}

/// FIRST:LAST, with FIRST at most LAST.
std::optional<LineRange> line_range(std::string_view text) {
  // The split is at the first colon: "10:20" gives 10 and 20, and "5:5" a single line. "10:" fails
  // on its empty end, and "1:2:3" because "2:3" is not a number.
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto first = line_number(text.substr(0, colon));
  const auto last = line_number(text.substr(colon + 1));
  if (!first || !last || *first > *last) return std::nullopt;
  return LineRange{*first, *last};
}

std::string shown(const KnownOption& known) {
  return known.long_name.empty() || known.short_name != 0 ? std::string("-") + known.short_name
                                                          : "--" + std::string(known.long_name);
}

/// Applies the layout option `known` and its value.
bool apply_layout(const KnownOption& known, std::string_view value, LayoutChoices& layout,
                  std::string& error) {
  const LayoutOptionRow& row = row_of(known.layout);
  if (!choose(layout, known.layout, value)) {
    error = row.kind == ValueKind::count
                ? "invalid " + std::string(row.long_option) + " '" + std::string(value) +
                      "': give " + std::string(row.values)
                : "invalid value '" + std::string(value) + "' for --" +
                      std::string(row.long_option) + ": give " + std::string(row.values);
    return false;
  }
  // An indent is in blanks, unless tabs are asked for after it.
  if (row.option == LayoutOption::indent) layout[LayoutOption::tabs] = 0;
  return true;
}

/// Applies one option and its value; false with `error` set when the value is not one it takes.
bool apply(const KnownOption& known, std::string_view value, Options& options, std::string& error) {
  switch (known.name) {
    case Name::write: options.write = true; break;
    case Name::list: options.list = true; break;
    case Name::diff: options.diff = true; break;
    // A check also lists, so conflict_in() finds `list` set after -c as after -l.
    case Name::check: options.check = options.list = true; break;
    case Name::null: options.null = true; break;
    case Name::layout: return apply_layout(known, value, options.layout, error);
    case Name::lsp: options.lsp = true; break;
    case Name::help: options.help = true; break;
    case Name::version: options.version = true; break;
    case Name::stdin_filename: options.stdin_filename = std::string(value); break;
    case Name::lines:
      if (const auto range = line_range(value)) {
        // Ranges and exclusions add up when repeated, while for --jobs and --stdin-filename the
        // last one given stands.
        options.lines.push_back(*range);
        break;
      }
      error = "invalid line range '" + std::string(value) +
              "' for --lines: give FIRST:LAST, line numbers from 1 with FIRST at most LAST";
      return false;
    case Name::exclude:
      if (names_a_path(value)) {
        options.excludes.emplace_back(value);
        break;
      }
      error = "invalid pattern '" + std::string(value) + "' for --exclude: it names no path";
      return false;
    case Name::jobs:
      if (const auto jobs = number_in_range(value, 1, most_jobs)) {
        options.jobs = *jobs;
        break;
      }
      error = "invalid number of jobs '" + std::string(value) + "': give a number from 1 to " +
              std::to_string(most_jobs);
      return false;
  }
  return true;
}

/// Reads the option words and the paths; false with `error` set at the first fault.
bool read_words(std::span<const std::string> arguments, Options& options, std::string& error) {
  bool options_ended = false;
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const std::string_view word = arguments[at];
    // A lone "-" is kept as a path and stands for standard input, even after "--". Paths may come
    // before, between or after options.
    if (options_ended || word == "-" || !word.starts_with('-')) {
      options.paths.emplace_back(word);
      continue;
    }
    if (word == "--") {
      options_ended = true;
      continue;
    }
    // The value of an option that takes one: what follows in the word, or the next argument.
    const auto value_after = [&](const KnownOption& known, std::string_view rest,
                                 std::string_view& value) {
      if (!rest.empty()) {
        value = rest;
        return true;
      }
      if (at + 1 < arguments.size()) {
        value = arguments[++at];
        return true;
      }
      error = "option '" + (word.starts_with("--") ? std::string(word) : shown(known)) +
              "' requires an argument";
      return false;
    };
    if (word.starts_with("--")) {
      const std::string_view body = word.substr(2);
      const std::size_t equals = body.find('=');
      const KnownOption* known = long_option(body.substr(0, equals), error);
      if (known == nullptr) return false;
      std::string_view value;
      if (known->takes == Takes::nothing && equals != std::string_view::npos) {
        error = "option '--" + std::string(known->long_name) + "' doesn't allow an argument";
        return false;
      }
      if (known->takes == Takes::on_off) {
        // An on/off option without "=" means "true" and leaves the next argument alone, which is
        // then read as a path or option.
        value = equals == std::string_view::npos ? "true" : body.substr(equals + 1);
      } else if (known->takes == Takes::value) {
        // A value after "=" is taken even when empty, so "--stdin-filename=" sets an empty name
        // and does not use up the next argument.
        if (equals != std::string_view::npos) {
          value = body.substr(equals + 1);
        } else if (!value_after(*known, {}, value)) {
          return false;
        }
      }
      if (!apply(*known, value, options, error)) return false;
      continue;
    }
    // Short options can share a word: "-wj4" sets `write`, then `j` takes the rest, "4", as its
    // value. An option with a value therefore ends the word, and `letter` is moved past the end.
    for (std::size_t letter = 1; letter < word.size(); ++letter) {
      const KnownOption* known = short_option(word[letter]);
      if (known == nullptr) {
        error = std::string("invalid option -- '") + word[letter] + "'";
        return false;
      }
      std::string_view value = known->takes == Takes::on_off ? "true" : "";
      if (known->takes == Takes::value) {
        if (!value_after(*known, word.substr(letter + 1), value)) return false;
        letter = word.size();
      }
      if (!apply(*known, value, options, error)) return false;
    }
  }
  return true;
}

/// Options that each make sense but not together.
std::string conflict_in(const Options& options) {
  // `check` needs no test of its own here, since apply() sets `list` with it.
  if (options.lsp && (options.write || options.list || options.diff || !options.paths.empty())) {
    return "--lsp takes its documents from the editor: no files, -w, -l, -c or -d";
  }
  if (options.write && (options.check || options.diff)) {
    return options.check ? "--write and --check cannot be given together"
                         : "--write and --diff cannot be given together";
  }
  // No paths at all means standard input, just as "-" does, so -w alone is refused too.
  const bool reads_input =
      options.paths.empty() ||
      std::find(options.paths.begin(), options.paths.end(), "-") != options.paths.end();
  if (options.write && reads_input)
    return "--write needs files: standard input cannot be rewritten";
  if (std::count(options.paths.begin(), options.paths.end(), "-") > 1) {
    return "standard input '-' can be read only once";
  }
  return {};
}

}  // namespace

ParsedCommandLine parse_command_line(std::span<const std::string> arguments) {
  ParsedCommandLine parsed;
  if (!read_words(arguments, parsed.options, parsed.error)) {
    // Options read before the fault are dropped, so the caller does not get half a command line.
    parsed.options = Options{};
    return parsed;
  }
  // Help and version skip the conflict check: "--help -w -c" still gives help. A faulty word
  // anywhere on the line has already failed above, though.
  if (parsed.options.help || parsed.options.version) return parsed;
  parsed.error = conflict_in(parsed.options);
  if (!parsed.error.empty()) parsed.options = Options{};
  return parsed;
}

}  // namespace velt
