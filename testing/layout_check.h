#pragma once
// What every result of the formatter keeps of its input, checked apart from the rules: the
// text is read into lines here on its own. For the tests and the fuzzer.

#include <string>
#include <string_view>
#include <vector>

#include "format/format_source.h"

namespace velt {

struct TextLine {
  std::string_view content;
  std::string_view end;  ///< "\r\n", "\n" or empty
};

/// The lines of a text as the formatter reads them: after the byte order marks at its start,
/// each up to its LF; the last may have no line end.
std::vector<TextLine> lines_of_text(std::string_view text);

/// The byte order marks at the start of a text with the blanks and tabs around them: they
/// belong to no line.
std::string_view marks_at_start(std::string_view text);

/// `text` without the blanks and tabs at its ends.
std::string_view without_outer_blanks(std::string_view text);

/// The first way in which `result` changes more of `input` than its layout, as a sentence, or
/// "" where it changes only blanks and tabs at the ends of lines (and with a keyword case, the
/// letter case inside them, with a spacing the blanks between tokens) and separator lines: every
/// input line comes out once, in order, with its own line end, an inserted line is a
/// separator, and the byte order marks stay first.
std::string change_beyond_layout(std::string_view input, const FormatResult& result,
                                 const FormatOptions& options);

}  // namespace velt
