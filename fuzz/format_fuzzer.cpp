// libFuzzer target: arbitrary bytes through the formatter's rules, with the properties that must
// hold for every input.
//
// The first input byte chooses the options: indent (low four bits, plus one when the high bit
// is set: 0 to 16), tabs (bit 4), separators (bit 5), flat procedures (bit 6). The second
// chooses where labels stand (its low seven bits modulo 3: as written, left, block), the keyword
// case (those bits divided by 3, modulo 4: keep, upper, lower, camel), the spacing (those bits
// divided by 12, modulo 2: keep, normal) and continued lines (bit 7: indented, else kept). The
// rest is the program.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "format/convention.h"
#include "format/format_source.h"
#include "format/keywords.h"
#include "testing/layout_check.h"
#include "testing/token_check.h"

namespace {

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

/// Any keyword, after $NOPREFIX too: a word whose case may change.
bool is_any_keyword(std::string_view word) {
  return velt::find_keyword(word, velt::NoPrefix::on).has_value();
}

velt::FormatOptions options_from(std::uint8_t byte, std::uint8_t placement) {
  constexpr velt::LabelPlacement labels[] = {
      velt::LabelPlacement::as_written, velt::LabelPlacement::left, velt::LabelPlacement::block};
  velt::FormatOptions options;
  options.indent = (byte & 0x0F) + ((byte & 0x80) != 0 ? 1 : 0);
  options.tabs = (byte & 0x10) != 0;
  options.separators = (byte & 0x20) != 0;
  options.flat_procedures = (byte & 0x40) != 0;
  constexpr velt::KeywordCase cases[] = {velt::KeywordCase::keep, velt::KeywordCase::upper,
                                         velt::KeywordCase::lower, velt::KeywordCase::camel};
  options.labels = labels[(placement & 0x7F) % 3];
  options.keyword_case = cases[(placement & 0x7F) / 3 % 4];
  options.spacing = (placement & 0x7F) / 12 % 2 != 0 ? velt::Spacing::normal : velt::Spacing::keep;
  options.continuation = (placement & 0x80) != 0 ? velt::ContinuationPlacement::indent
                                                 : velt::ContinuationPlacement::keep;
  return options;
}

void check_warnings(const velt::FormatResult& result, std::size_t input_lines) {
  std::size_t previous = 1;
  for (const velt::FormatWarning& warning : result.warnings) {
    require(warning.line >= previous && warning.line <= input_lines, "warnings in line order");
    require(!warning.message.empty(), "a warning says something");
    previous = warning.line;
  }
}

/// `options` with the step and procedure bodies `text` shows in their place.
velt::FormatOptions following_convention(std::string_view text, velt::FormatOptions options) {
  const velt::FileConvention convention = velt::read_convention(text);
  if (convention.step) {
    options.tabs = convention.step->tab;
    if (!convention.step->tab) options.indent = convention.step->blanks;
  }
  if (convention.flat_procedures) options.flat_procedures = *convention.flat_procedures;
  return options;
}

/// `text` with `edits` made to its lines, which must come in order without overlapping.
std::string with_edits(std::string_view text, const std::vector<velt::LineEdit>& edits) {
  const std::vector<std::string_view> lines = velt::split_lines(text);
  std::string result;
  std::size_t next = 1;
  for (const velt::LineEdit& edit : edits) {
    require(edit.first >= next && edit.first + edit.count <= lines.size() + 1,
            "edits in line order, within the text");
    for (; next < edit.first; ++next) result += lines[next - 1];
    result += edit.lines;
    next += edit.count;
  }
  for (; next <= lines.size(); ++next) result += lines[next - 1];
  return result;
}

/// `input` laid out as veltfmt lays out a file, fed in pieces of `size` bytes to a formatter
/// that reads each piece's parts with a runner (running its tasks last first, as it may run
/// them in any order): the inside of lines is then rewritten ahead from guessed states.
std::string laid_out_with_runner(std::string_view input, const velt::FormatOptions& options,
                                 std::size_t size) {
  velt::SourceFormatter formatter(
      options, false, [](std::size_t count, const std::function<void(std::size_t)>& task) {
        for (std::size_t i = count; i-- > 0;) task(i);
      });
  std::string text;
  std::string out;
  for (std::size_t at = 0; at < input.size(); at += size) {
    formatter.feed(input.substr(at, size), out);
    text += out;
    out.clear();
  }
  formatter.finish(out);
  return text + out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const velt::FormatOptions options = options_from(data[0], data[1]);
  const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);

  const velt::FormatResult result = velt::format_source(input, options);
  if (input.find('\0') != std::string_view::npos) {
    require(result.binary, "a text with a NUL byte is binary");
    require(result.text == input, "binary input comes back unchanged");
    require(result.warnings.empty() && result.origin.empty(), "binary input is not read");
    return 0;
  }
  require(!result.binary, "a text without a NUL byte is no binary");
  const std::string change = velt::change_beyond_layout(input, result, options);
  if (!change.empty()) std::fprintf(stderr, "%s\n", change.c_str());
  require(change.empty(), "only the layout changes");
  check_warnings(result, velt::lines_of_text(input).size());
  if (!options.separators) {
    const std::string token =
        velt::layout_token_change(input, result.text, velt::WordTest(is_any_keyword));
    if (!token.empty()) std::fprintf(stderr, "%s\n", token.c_str());
    require(token.empty(), "layout keeps every token");
  }

  const velt::FormatResult edited = velt::format_source_with_edits(input, options);
  require(edited.text == result.text, "the edits come with the same layout");
  require(with_edits(input, edited.edits) == result.text, "the edits give the layout");

  require(laid_out_with_runner(input, options, 97) == result.text,
          "read in parts by a runner, the layout is the same");

  const velt::FormatResult again = velt::format_source(result.text, options);
  require(again.text == result.text, "formatting the result again changes nothing");

  const std::string own = velt::format_source(input, following_convention(input, options)).text;
  require(velt::format_source(own, following_convention(own, options)).text == own,
          "laid out by its convention, a text reads one that changes nothing");

  // Fed in pieces, as files are read, the text reads the same base level and layout: it is far
  // shorter than the lines a base is read from.
  velt::SourceFormatter formatter(options);
  const std::size_t piece = 1 + size % 7;
  std::string streamed;
  for (std::size_t at = 0; at < input.size(); at += piece) {
    formatter.feed(input.substr(at, piece), streamed);
  }
  formatter.finish(streamed);
  require(streamed == result.text, "fed in pieces, the text is laid out as it is whole");
  return 0;
}
