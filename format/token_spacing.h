#pragma once
// Lays out the blanks between the tokens of one logical line: one blank between words and
// around binary operators, none where a call, a sign or a file number holds to what follows,
// and nothing else changed. The tokens stay the same, one for one; spacing the output again
// changes nothing.
//
// Kept as written: blanks inside strings, comments, REM and DATA text; the gap after a line
// number or label that begins the line; the gap before a comment; the gaps around "_"
// continuations and the line ends and leading blanks of continued lines; metacommands' colons.
// A line holding a byte the reader does not know comes back as it is.

#include <span>
#include <string>
#include <string_view>

#include "format/keywords.h"
#include "format/tokens.h"

namespace velt {

/// A word's keyword as looked up before, so that it is not looked up again: `known`, and
/// then `camel` is its listed spelling, empty where the word is no keyword.
struct KnownKeyword {
  bool known = false;
  std::string_view camel;
};

/// Appends `code`, the code of one logical line from its first token to the end of its code,
/// to `out`, with the blanks between `tokens` (read from `code`) laid out. Which words are
/// keywords follows `no_prefix`; where `keywords` is given (one for each token), the words it
/// knows are taken as it says.
void append_spaced_line(std::string& out, std::string_view code, std::span<const Token> tokens,
                        NoPrefix no_prefix = NoPrefix::off,
                        std::span<const KnownKeyword> keywords = {});

}  // namespace velt
