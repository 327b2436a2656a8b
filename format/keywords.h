#pragma once
// The keywords of the language and their spellings in each letter case. The words are exactly
// those of format/keyword_spellings.txt, spelled there in camel case (GoSub, LBound, _KeyHit);
// statement keywords, word operators, built-ins, QB64's "_" names, metacommands ($Include,
// with their "$") and the words that may follow a metacommand's colon (Off, On, Only) alike.
//
// A lookup takes the bytes of one word as a reader gives it, type suffix and all, and compares
// by ASCII letters alone. A spelling has the word's own length: only letters change case, and
// a type suffix stays as written (left$ gives LEFT$, left$ or Left$), so a rule that spells
// keywords never changes a token.
//
// A DEF FN function's name is one word whose "FN" is part of it: "FNArea" is a name, not FN and
// Area, and FN is no keyword of its own; is_def_fn_name tells such a word.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ascii/ascii.h"
#include "format/keyword_case.h"

namespace velt {

/// Whether a $NOPREFIX line came before: from there on QB64's words are keywords without their
/// leading "_" too, spelled as listed without it (KeyHit).
enum class NoPrefix : bool { off, on };

/// A word found among the keywords.
struct Keyword {
  /// The listed spelling of the part of the word that was found: "Left" for "LEFT$", "Mid$" for
  /// "mid$" (listed so), "KeyHit" for "keyhit" after $NOPREFIX. The word's bytes past it are its
  /// type suffix.
  std::string_view camel;

  constexpr bool is_metacommand() const { return camel.starts_with('$'); }
};

/// The keyword `word` is, if any. It is looked up as written, then without the type suffixes
/// it ends with; after $NOPREFIX, a word that is no keyword as it stands is also looked up with
/// a "_" before it, as written and then without its suffixes. No allocation.
std::optional<Keyword> find_keyword(std::string_view word, NoPrefix no_prefix = NoPrefix::off);

/// Writes `word`, found as `keyword`, spelled in `letter_case` to `out`: word.size() bytes.
/// `out` may be the word's own bytes, to spell it in place.
void spell_keyword(std::string_view word, Keyword keyword, KeywordCase letter_case, char* out);

/// `word`, found as `keyword`, spelled in `letter_case`, appended to `out`.
void append_keyword(std::string& out, std::string_view word, Keyword keyword,
                    KeywordCase letter_case);

/// The keywords in the order of the list, as it spells them.
std::span<const std::string_view> listed_keywords();

/// Whether `word` is the name of a DEF FN function, as it stands after DEF and in calls: it
/// begins with FN and goes on ("FNArea", "fnLeft$"). No such word is a keyword, whatever the
/// rest spells, so a rule that cases keywords reads it whole and leaves it alone.
constexpr bool is_def_fn_name(std::string_view word) {
  return word.size() > 2 && ascii::equal_ignoring_case(word.substr(0, 2), "FN");
}

}  // namespace velt
