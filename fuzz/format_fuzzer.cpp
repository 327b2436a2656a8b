// libFuzzer target: arbitrary bytes through the formatter's rules, with the properties that must
// hold for every input.
//
// The first input byte chooses the options: indent (low four bits, plus one when the high bit
// is set: 0 to 16), tabs (bit 4), separators (bit 5), flat procedures (bit 6). The rest is the
// program.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "format/format_source.h"

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

velt::FormatOptions options_from(std::uint8_t byte) {
  velt::FormatOptions options;
  options.indent = (byte & 0x0F) + ((byte & 0x80) != 0 ? 1 : 0);
  options.tabs = (byte & 0x10) != 0;
  options.separators = (byte & 0x20) != 0;
  options.flat_procedures = (byte & 0x40) != 0;
  return options;
}

bool is_blank(char byte) { return byte == ' ' || byte == '\t'; }

/// The byte order marks at the start of a text with the blanks and tabs around them: they
/// belong to no line.
std::string_view marks_at_start(std::string_view text) {
  std::size_t length = 0;
  for (std::size_t at = 0;; length = at) {
    while (at < text.size() && is_blank(text[at])) ++at;
    if (text.substr(at, byte_order_mark.size()) != byte_order_mark) return text.substr(0, length);
    at += byte_order_mark.size();
  }
}

std::string without_blanks(std::string_view text) {
  std::string bytes;
  for (const char byte : text) {
    if (!is_blank(byte)) bytes += byte;
  }
  return bytes;
}

struct Line {
  std::string_view content;
  std::string_view end;  // CR LF, LF or nothing
};

std::vector<Line> lines_of(std::string_view text) {
  text.remove_prefix(marks_at_start(text).size());
  std::vector<Line> lines;
  while (!text.empty()) {
    const std::size_t line_feed = text.find('\n');
    if (line_feed == std::string_view::npos) {
      lines.push_back({text, {}});
      break;
    }
    const std::size_t content =
        line_feed > 0 && text[line_feed - 1] == '\r' ? line_feed - 1 : line_feed;
    lines.push_back({text.substr(0, content), text.substr(content, line_feed + 1 - content)});
    text.remove_prefix(line_feed + 1);
  }
  return lines;
}

std::string_view stripped(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

bool is_separator(std::string_view text) {
  return text.size() >= 2 && text[0] == '\'' &&
         text.find_first_not_of('-', 1) == std::string_view::npos;
}

/// Only blanks and tabs at the ends of lines change, and separator lines: every input line
/// comes out once and in order, with its own line end; an inserted line is a separator.
void check_only_layout_changed(std::string_view input, const velt::FormatResult& result,
                               const velt::FormatOptions& options) {
  require(marks_at_start(result.text) == without_blanks(marks_at_start(input)),
          "byte order marks stay first");
  const std::vector<Line> in = lines_of(input);
  const std::vector<Line> out = lines_of(result.text);
  require(out.size() == result.origin.size(), "one origin for each output line");
  std::size_t next = 1;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::size_t origin = result.origin[i];
    if (origin == 0) {
      require(options.separators && is_separator(out[i].content),
              "an inserted line is a separator");
      continue;
    }
    require(origin == next, "input lines come out once and in order");
    ++next;
    const Line& from = in[origin - 1];
    require(out[i].end == from.end, "a line keeps its line end");
    if (stripped(out[i].content) != stripped(from.content)) {
      require(options.separators && is_separator(out[i].content) &&
                  is_separator(stripped(from.content)),
              "only blanks and tabs at the ends of a line change, but for a re-drawn separator");
    }
  }
  // Blanks alone on a last line without line end may leave nothing.
  const bool last_may_vanish =
      !in.empty() && in.back().end.empty() && stripped(in.back().content).empty();
  require(next == in.size() + 1 || (last_may_vanish && next == in.size()),
          "every input line is written");
}

void check_warnings(const velt::FormatResult& result, std::size_t input_lines) {
  std::size_t previous = 1;
  for (const velt::FormatWarning& warning : result.warnings) {
    require(warning.line >= previous && warning.line <= input_lines, "warnings in line order");
    require(!warning.message.empty(), "a warning says something");
    previous = warning.line;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const velt::FormatOptions options = options_from(data[0]);
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

  const velt::FormatResult result = velt::format_source(input, options);
  if (input.find('\0') != std::string_view::npos) {
    require(result.binary, "a text with a NUL byte is binary");
    require(result.text == input, "binary input comes back unchanged");
    require(result.warnings.empty() && result.origin.empty(), "binary input is not read");
    return 0;
  }
  require(!result.binary, "a text without a NUL byte is no binary");
  check_only_layout_changed(input, result, options);
  check_warnings(result, lines_of(input).size());

  const velt::FormatResult again = velt::format_source(result.text, options);
  require(again.text == result.text, "formatting the result again changes nothing");
  return 0;
}
