#pragma once
// What laying out the inside of lines must keep: the tokens of the input, one for one and in
// order, with only the letter case of keywords and the blanks and tabs between tokens free to
// change, and every line end as it was. For the tests and the fuzzers.

#include <string>
#include <string_view>

#include "format/tokens.h"

namespace velt {

/// The first way in which the tokens of `output` differ from those of `input`, as a sentence
/// naming the line, or "" where they are the same. A word or metacommand may change its letter
/// case where `is_keyword` holds for it; a comment or REM's text only in the metacommand it
/// begins with and the word after that one's colon ("'$include: 'x.bi'"), where they are
/// keywords.
std::string token_change(std::string_view input, std::string_view output, WordTest is_keyword);

/// The same for a layout `output` of `input`: the byte order marks at the start of each, with
/// the blanks around them, belong to no line and no token.
std::string layout_token_change(std::string_view input, std::string_view output,
                                WordTest is_keyword);

}  // namespace velt
