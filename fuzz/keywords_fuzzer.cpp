// libFuzzer target: any bytes as one word, looked up among the keywords before and after
// $NOPREFIX and spelled in each case. A spelling has the word's length and changes letters
// alone, the listed spelling covers the word but its type suffixes, a word spelled in any case
// is the same keyword again, and $NOPREFIX only adds keywords.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "ascii/ascii.h"
#include "format/keywords.h"
#include "format/names.h"

namespace {

using velt::Keyword;
using velt::KeywordCase;
using velt::NoPrefix;

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

void check_spellings(std::string_view word, Keyword keyword, NoPrefix no_prefix) {
  require(keyword.camel.size() <= word.size(), "the listed spelling is longer than the word");
  require(velt::without_type_suffixes(word.substr(keyword.camel.size())).empty(),
          "the word's rest is no type suffix");
  for (const KeywordCase letter_case :
       {KeywordCase::keep, KeywordCase::upper, KeywordCase::lower, KeywordCase::camel}) {
    std::string spelled;
    velt::append_keyword(spelled, word, keyword, letter_case);
    require(velt::ascii::equal_ignoring_case(spelled, word), "a spelling changes a token");
    if (letter_case == KeywordCase::keep) require(spelled == word, "keep changes the word");
    if (letter_case == KeywordCase::upper) require(spelled == velt::ascii::upper(word), "upper");
    if (letter_case == KeywordCase::lower) require(spelled == velt::ascii::lower(word), "lower");
    const std::optional<Keyword> again = velt::find_keyword(spelled, no_prefix);
    require(again && again->camel == keyword.camel, "a spelled keyword is another word");
    std::string in_place(word);
    velt::spell_keyword(in_place, keyword, letter_case, in_place.data());
    require(in_place == spelled, "spelling in place differs");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view word(reinterpret_cast<const char*>(data), size);
  const std::optional<Keyword> before = velt::find_keyword(word, NoPrefix::off);
  const std::optional<Keyword> after = velt::find_keyword(word, NoPrefix::on);
  if (before) {
    require(after && after->camel == before->camel, "$NOPREFIX changes a keyword");
    check_spellings(word, *before, NoPrefix::off);
  }
  if (after) check_spellings(word, *after, NoPrefix::on);
  require(!velt::is_def_fn_name(word) || !after, "a DEF FN name is a keyword");
  return 0;
}
