#include "veltfmt/options.h"

#include <algorithm>
#include <charconv>

namespace velt {
namespace {

enum class Name {
  write,
  list,
  diff,
  check,
  indent,
  tabs,
  separators,
  flat_procedures,
  strict,
  jobs,
  stdin_filename,
  help,
  version,
};

struct OptionSpec {
  Name name;
  char short_name;  ///< 0: none
  std::string_view long_name;
  bool takes_value;
};

constexpr OptionSpec option_specs[] = {
    {Name::write, 'w', "write", false},
    {Name::list, 'l', "list", false},
    {Name::diff, 'd', "diff", false},
    {Name::check, 'c', "check", false},
    {Name::indent, 'i', "indent", true},
    {Name::tabs, 't', "tabs", false},
    {Name::separators, 's', "separators", false},
    {Name::flat_procedures, 0, "flat-procedures", false},
    {Name::strict, 0, "strict", false},
    {Name::jobs, 'j', "jobs", true},
    {Name::stdin_filename, 0, "stdin-filename", true},
    {Name::help, 0, "help", false},
    {Name::version, 0, "version", false},
};

const OptionSpec* short_option(char letter) {
  for (const OptionSpec& spec : option_specs) {
    if (spec.short_name == letter) return &spec;
  }
  return nullptr;
}

/// The long option `word` (without "--" and "=value") names: the exact one, or the only one
/// it begins; `error` says why there is none.
const OptionSpec* long_option(std::string_view word, std::string& error) {
  for (const OptionSpec& spec : option_specs) {
    if (spec.long_name == word) return &spec;
  }
  const OptionSpec* found = nullptr;
  std::string candidates;
  int matches = 0;
  for (const OptionSpec& spec : option_specs) {
    if (word.empty() || !spec.long_name.starts_with(word)) continue;
    found = &spec;
    ++matches;
    candidates += " '--" + std::string(spec.long_name) + "'";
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
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < low ||
      value > high) {
    return std::nullopt;
  }
  return value;
}

std::string shown(const OptionSpec& spec) {
  return spec.long_name.empty() || spec.short_name != 0 ? std::string("-") + spec.short_name
                                                        : "--" + std::string(spec.long_name);
}

/// Applies one option and its value; false with `error` set when the value is not one it takes.
bool apply(const OptionSpec& spec, std::string_view value, Options& options, std::string& error) {
  switch (spec.name) {
    case Name::write: options.write = true; break;
    case Name::list: options.list = true; break;
    case Name::diff: options.diff = true; break;
    case Name::check: options.check = options.list = true; break;
    case Name::tabs: options.indentation = Indentation{true, 2}; break;
    case Name::separators: options.separators = true; break;
    case Name::flat_procedures: options.flat_procedures = true; break;
    case Name::strict: options.strict = true; break;
    case Name::help: options.help = true; break;
    case Name::version: options.version = true; break;
    case Name::stdin_filename: options.stdin_filename = std::string(value); break;
    case Name::indent:
      if (const auto size = number_in_range(value, 0, largest_indent)) {
        options.indentation = Indentation{false, *size};
        break;
      }
      error = "invalid indent '" + std::string(value) + "': give a number from 0 to " +
              std::to_string(largest_indent);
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
    if (options_ended || word == "-" || !word.starts_with('-')) {
      options.paths.emplace_back(word);
      continue;
    }
    if (word == "--") {
      options_ended = true;
      continue;
    }
    // The value of an option that takes one: what follows in the word, or the next argument.
    const auto value_after = [&](const OptionSpec& spec, std::string_view rest,
                                 std::string_view& value) {
      if (!rest.empty()) {
        value = rest;
        return true;
      }
      if (at + 1 < arguments.size()) {
        value = arguments[++at];
        return true;
      }
      error = "option '" + (word.starts_with("--") ? std::string(word) : shown(spec)) +
              "' requires an argument";
      return false;
    };
    if (word.starts_with("--")) {
      const std::string_view body = word.substr(2);
      const std::size_t equals = body.find('=');
      const OptionSpec* spec = long_option(body.substr(0, equals), error);
      if (spec == nullptr) return false;
      std::string_view value;
      if (!spec->takes_value && equals != std::string_view::npos) {
        error = "option '--" + std::string(spec->long_name) + "' doesn't allow an argument";
        return false;
      }
      if (spec->takes_value) {
        if (equals != std::string_view::npos) {
          value = body.substr(equals + 1);
        } else if (!value_after(*spec, {}, value)) {
          return false;
        }
      }
      if (!apply(*spec, value, options, error)) return false;
      continue;
    }
    for (std::size_t letter = 1; letter < word.size(); ++letter) {
      const OptionSpec* spec = short_option(word[letter]);
      if (spec == nullptr) {
        error = std::string("invalid option -- '") + word[letter] + "'";
        return false;
      }
      std::string_view value;
      if (spec->takes_value) {
        if (!value_after(*spec, word.substr(letter + 1), value)) return false;
        letter = word.size();
      }
      if (!apply(*spec, value, options, error)) return false;
    }
  }
  return true;
}

/// Options that each make sense but not together.
std::string conflict_in(const Options& options) {
  if (options.write && (options.check || options.diff)) {
    return options.check ? "--write and --check cannot be given together"
                         : "--write and --diff cannot be given together";
  }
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
    parsed.options = Options{};
    return parsed;
  }
  if (parsed.options.help || parsed.options.version) return parsed;
  parsed.error = conflict_in(parsed.options);
  if (!parsed.error.empty()) parsed.options = Options{};
  return parsed;
}

}  // namespace velt
