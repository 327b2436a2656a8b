/*
 * Parses .editorconfig text in one forward pass and tests paths against the sections found. Each
 * line is cut off, trimmed and sorted by its first character, and a property goes to the section
 * pushed last, so the order of lines decides what belongs where. A line that fits nothing is noted
 * with its number and the pass goes on. The helpers return views into the text they are given; the
 * result holds its own strings.
 */
#include "settings/editor_config_file.h"

#include "ascii/ascii.h"

namespace velt {

namespace {

// Line ends are not listed because next_line has already cut them off.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

/// `text` up to a "#" or ";" that follows a blank: what comes after is a comment.
std::string_view without_comment(std::string_view text) {
  // Starts at 1 because a mark needs a character before it: " # c" is cut to a single blank, while
  // "#c" right after the "=" stays a value.
  for (std::size_t i = 1; i < text.size(); ++i) {
    if ((text[i] == '#' || text[i] == ';') && is_blank(text[i - 1])) return text.substr(0, i);
  }
  return text;
}

/// The next line of `text` from `at`, without its ending; `at` moves past the ending.
std::string_view next_line(std::string_view text, std::size_t& at) {
  const std::size_t begin = at;
  std::size_t end = begin;
  while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
  at = end;
  // CR and then LF are taken as one ending, so CR LF counts as one line. At least one character is
  // consumed whenever any is left, which lets the caller's loop end.
  if (at < text.size() && text[at] == '\r') ++at;
  if (at < text.size() && text[at] == '\n') ++at;
  return text.substr(begin, end - begin);
}

/// The glob of a section header "[glob]", which a comment may follow; nothing where `line` is
/// no header.
std::optional<std::string_view> header_glob(std::string_view line) {
  // The last "]" closes the header, so "[*.[bB]]" yields "*.[bB]". The line must start with "[",
  // which the caller has checked.
  const std::size_t close = line.rfind(']');
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view rest = trimmed(line.substr(close + 1));
  if (!rest.empty() && rest.front() != '#' && rest.front() != ';') return std::nullopt;
  return line.substr(1, close - 1);
}

constexpr std::string_view not_a_line = "not a section, a property or a comment; left out";

}  // namespace

EditorConfigFile parse_editor_config(std::string_view text) {
  EditorConfigFile file;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::size_t at = 0;
  std::size_t number = 0;
  while (at < text.size()) {
    // Counted before blank lines and comments are skipped, so the numbers match the file.
    ++number;
    const std::string_view line = trimmed(next_line(text, at));
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    if (line.front() == '[') {
      const std::optional<std::string_view> header = header_glob(line);
      if (!header) {
        file.bad_lines.push_back({number, std::string(not_a_line)});
        continue;
      }
      EditorConfigSection section;
      section.glob_text = std::string(*header);
      // A glob with a "/" is anchored at the file's folder; one without matches in any folder.
      std::string_view glob = section.glob_text;
      // Looked for before the leading "/" is dropped: "/top.bas" is compiled as "top.bas" but
      // stays anchored.
      const bool anchored = glob.find('/') != std::string_view::npos;
      if (!glob.empty() && glob.front() == '/') glob.remove_prefix(1);
      section.glob = Glob::compile(glob, !anchored);
      if (!section.glob) {
        file.bad_lines.push_back({number, "its braces nest more than " +
                                              std::to_string(Glob::deepest_nesting) +
                                              " deep; the section matches no file"});
      }
      section.line = number;
      // Pushed even when the glob was refused, so that the properties below it do not fall to the
      // section before.
      file.sections.push_back(std::move(section));
      continue;
    }
    // The first "=" splits the line, so "x = a=b" has the value "a=b".
    const std::size_t equals = line.find('=');
    const std::string_view name =
        equals == std::string_view::npos ? std::string_view() : trimmed(line.substr(0, equals));
    if (name.empty()) {
      file.bad_lines.push_back({number, std::string(not_a_line)});
      continue;
    }
    EditorConfigProperty property{
        ascii::lower(name), std::string(trimmed(without_comment(line.substr(equals + 1)))), number};
    // Before any section the last root line wins; other names are dropped without a bad line.
    if (file.sections.empty()) {
      if (property.name == "root") file.root = ascii::lower(property.value) == "true";
    } else {
      file.sections.back().properties.push_back(std::move(property));
    }
  }
  return file;
}

bool section_matches(const EditorConfigSection& section, std::string_view relative_path) {
  return section.glob && section.glob->matches(relative_path);
}

}  // namespace velt
