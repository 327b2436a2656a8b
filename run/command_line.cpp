/*
 * Turns the text after the program name into the options of a run by the DOS rules, and reports
 * where those rules differ from what was typed. The run takes its options from the tail cut to 126
 * bytes, searching the upper-cased text rather than splitting it into words. The notes do split it
 * into words, and must follow the same rules as the search to describe the run truthfully.
 * options_cut_off works on the uncut line instead, since the tail no longer holds what was lost.
 */
#include "run/command_line.h"

#include <algorithm>

#include "ascii/ascii.h"
#include "common/console.h"

namespace velt {
namespace {

constexpr std::size_t dos_tail_limit = 126;
constexpr std::size_t base_name_limit = 8;
constexpr std::uint16_t default_indent_step = 2;

std::uint16_t indent_step_from(const ShortText& command_text) {
  // find_text counts from 1 and gives 0 for no match. In "DEMO /I:4" the match is at 6, so the
  // digit is at index 6 - 1 + 3 = 8.
  const std::size_t option = find_text("/I:", command_text);
  if (option == 0) return default_indent_step;
  const std::size_t digit_index = option - 1 + 3;  // 0-based, the character after "/I:"
  // "/I:" at the very end gives step 0, not the default, which applies only where "/I:" is absent.
  if (digit_index >= command_text.length()) return 0;
  const char digit = command_text.view()[digit_index];
  return ascii::is_digit(digit) ? static_cast<std::uint16_t>(digit - '0') : 0;
}

// A slash also ends a word, so "/S/I:4" is two options.
bool ends_a_word(char c) { return c == ' ' || c == '\t' || c == '/'; }

/// A word of the tail that starts with "/", as typed and upper-cased, and where it starts.
struct OptionWord {
  std::string typed;
  std::string upper;
  std::size_t at = 0;  ///< 0-based, in the trimmed tail
};

// Both texts must have the same length, as one offset serves for the typed and the upper-cased
// form.
std::vector<OptionWord> option_words(const ShortText& trimmed, const ShortText& command_text) {
  std::vector<OptionWord> words;
  const std::string_view text = trimmed.view();
  for (std::size_t at = text.find('/'); at != std::string_view::npos; at = text.find('/', at)) {
    std::size_t end = at + 1;
    while (end < text.size() && !ends_a_word(text[end])) ++end;
    words.push_back({std::string(text.substr(at, end - at)),
                     std::string(command_text.view().substr(at, end - at)), at});
    // The search resumes at the end of the word, which may itself be the "/" of the next one;
    // `end` is at least one past `at`, so the loop moves on.
    at = end;
  }
  return words;
}

std::string quoted(const std::string& typed) { return printable(typed); }

/// The note on the "/I:" that decides the step: the character right after the colon counts.
std::string note_on_step(const OptionWord& word, const ShortText& command_text) {
  const std::size_t digit_index = word.at + 3;
  const std::string_view text = command_text.view();
  if (digit_index >= text.size() || !ascii::is_digit(text[digit_index])) {
    return quoted(word.typed) + " is not a step from 0 to 9; the step is 0";
  }
  // "/I:4" has four characters and needs no note; "/I:12" has five and is reported as read as
  // "/I:1".
  if (word.typed.size() > 4) {
    return quoted(word.typed) + " is read as " + quoted(word.typed.substr(0, 4)) + " (one digit)";
  }
  return {};
}

std::string note_on_word(const OptionWord& word, const ShortText& command_text,
                         std::size_t step_at) {
  if (word.upper.starts_with("/I:")) {
    if (word.at == step_at) return note_on_step(word, command_text);
    return quoted(word.typed) + " was ignored: only the first /I: counts";
  }
  if (word.upper == "/S") return {};
  // The run looks for "/S" anywhere, so "/SUB" turns separators on too.
  if (word.upper.starts_with("/S")) return quoted(word.typed) + " is read as /S";
  return quoted(word.typed) + " is no option of velt (/I:n, /S); it was ignored";
}

}  // namespace

std::vector<std::string> notes_on_options(const ShortText& command_tail) {
  const ShortText trimmed = trim_both(command_tail);
  const ShortText command_text = upper_ascii(trimmed);
  // Where nothing is found, 0 - 1 wraps to the largest size_t, which is npos and equals no word's
  // position.
  const std::size_t step_at = find_text("/I:", command_text) - 1;  // npos where there is none
  std::vector<std::string> notes;
  for (const OptionWord& word : option_words(trimmed, command_text)) {
    std::string note = note_on_word(word, command_text, step_at);
    if (!note.empty()) notes.push_back(std::move(note));
  }
  return notes;
}

std::vector<std::string> options_cut_off(std::string_view command_line) {
  command_line = command_line.substr(0, command_line.find('\r'));
  const std::size_t kept = std::min(command_line.size(), dos_tail_limit);
  std::vector<std::string> lost;
  for (std::size_t at = command_line.find('/'); at != std::string_view::npos;
       at = command_line.find('/', at)) {
    std::size_t end = at + 1;
    while (end < command_line.size() && !ends_a_word(command_line[end])) ++end;
    // Comparing the end, not the start, also catches a word that the cut only shortens.
    if (end > kept) lost.emplace_back(command_line.substr(at, end - at));
    at = end;
  }
  return lost;
}

ShortText command_tail_from_text(std::string_view command_line) {
  return first_chars(cut_before(ShortText(command_line), '\r'), dos_tail_limit);
}

RunOptions options_from_command_line(const ShortText& command_tail) {
  // Trimming comes first, or the blank before the name would use up one of its eight characters.
  const ShortText command_text = upper_ascii(trim_both(command_tail));
  RunOptions options;
  options.indent_step = indent_step_from(command_text);
  options.separators_on = find_text("/S", command_text) > 0;
  // Eight characters are taken before the cuts: "DEMO /I:4" gives "DEMO /I:" and then "DEMO ",
  // whose trailing blank stays.
  options.base_name = cut_before(cut_before(first_chars(command_text, base_name_limit), '.'), '/');
  return options;
}

}  // namespace velt
