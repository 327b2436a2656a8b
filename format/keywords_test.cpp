/*
 * Exercises keyword lookup and spelling through the public functions alone, mostly from small
 * tables of words and the spellings expected of them. Most checks go through one helper that looks
 * a word up and appends its spelling, so they cover both steps at once. Two tests walk the keyword
 * list itself: one looks each entry up again, the other compares the compiled list with the text
 * file it is written from, entry by entry and in order.
 */
#include "format/keywords.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ascii/ascii.h"

namespace velt {
namespace {

/// `word` spelled in `letter_case`, or "-" where it is no keyword.
std::string spelled(std::string_view word, KeywordCase letter_case,
                    NoPrefix no_prefix = NoPrefix::off) {
  const std::optional<Keyword> keyword = find_keyword(word, no_prefix);
  // The dash lets one table column hold both spellings and misses, as the rows for $NOPREFIX do.
  if (!keyword) return "-";
  std::string out;
  append_keyword(out, word, *keyword, letter_case);
  return out;
}

TEST(KeywordSpelling, EachClassFoundAndSpelledAsListed) {
  struct Case {
    std::string_view word, camel;
  };
  // Only the found part takes the listed capitals; the rest is copied from the word. "left$" is
  // found as Left, so four bytes come from the list and the "$" from the input.
  const Case cases[] = {
      // Statement keywords.
      {"gosub", "GoSub"},
      {"ELSEIF", "ElseIf"},
      {"then", "Then"},
      {"as", "As"},
      {"INTEGER", "Integer"},
      {"deflng", "DefLng"},
      // Operators that are words.
      {"and", "And"},
      {"MOD", "Mod"},
      {"xOr", "Xor"},
      {"imp", "Imp"},
      // Built-ins, with their type suffix kept as written.
      {"left$", "Left$"},
      {"CHR$", "Chr$"},
      {"lbound", "LBound"},
      {"CSRLIN", "CsrLin"},
      {"inkey$", "InKey$"},
      {"rnd!", "Rnd!"},
      {"mkdmbf$", "MKDMBF$"},
      // QB64's names with an underscore.
      {"_rgb32", "_RGB32"},
      {"_KEYHIT", "_KeyHit"},
      {"_integer64", "_Integer64"},
      {"_d2r", "_D2R"},
      // Metacommands, with their "$".
      {"$include", "$Include"},
      {"$NOPREFIX", "$NoPrefix"},
      {"$if", "$If"},
      {"$ELSEIF", "$ElseIf"},
      {"$dynamic", "$Dynamic"},
      {"$includeonce", "$IncludeOnce"},
      // Words after a metacommand's colon.
      {"off", "Off"},
      {"ON", "On"},
      {"only", "Only"},
      {"STRETCH", "Stretch"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(spelled(c.word, KeywordCase::camel), c.camel) << c.word;
    // is_metacommand reads the listed spelling, not the written word, so this shows that the
    // lookup neither drops nor adds a leading "$".
    EXPECT_EQ(find_keyword(c.word)->is_metacommand(), c.word.starts_with('$')) << c.word;
  }
}

TEST(KeywordSpelling, EachCaseModeChangesLettersAlone) {
  struct Case {
    std::string_view word, keep, upper, lower, camel;
  };
  // "_", "$" and digits come through each mode unchanged. Camel is the list's own spelling rather
  // than a capital first letter: _rgba32 becomes _RGBA32.
  const Case cases[] = {
      {"lEfT$", "lEfT$", "LEFT$", "left$", "Left$"},
      {"_keyhit", "_keyhit", "_KEYHIT", "_keyhit", "_KeyHit"},
      {"$include", "$include", "$INCLUDE", "$include", "$Include"},
      {"Loop", "Loop", "LOOP", "loop", "Loop"},
      {"_rgba32", "_rgba32", "_RGBA32", "_rgba32", "_RGBA32"},
      {"STR$", "STR$", "STR$", "str$", "Str$"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(spelled(c.word, KeywordCase::keep), c.keep);
    EXPECT_EQ(spelled(c.word, KeywordCase::upper), c.upper);
    EXPECT_EQ(spelled(c.word, KeywordCase::lower), c.lower);
    EXPECT_EQ(spelled(c.word, KeywordCase::camel), c.camel);
  }
}

TEST(KeywordSpelling, SpellsInPlace) {
  std::string line = "print left$(a$, 1)";
  // The view covers the five bytes of left$ inside `line`. It stays valid across both calls
  // because a spelling has the word's own length, so the string is never resized. The second
  // lookup therefore reads Left$, as the first call left it.
  const std::string_view word = std::string_view(line).substr(6, 5);
  spell_keyword(word, *find_keyword(word), KeywordCase::camel, line.data() + 6);
  EXPECT_EQ(line, "print Left$(a$, 1)");
  spell_keyword(word, *find_keyword(word), KeywordCase::upper, line.data() + 6);
  EXPECT_EQ(line, "print LEFT$(a$, 1)");
}

TEST(KeywordSpelling, WordsThatDifferBySuffixAlone) {
  struct Case {
    std::string_view word, camel;
  };
  // Trailing type characters may go unlisted, even two of them (str~& is found through str), but a
  // leading "$" or "_" is part of the word: $static, static and _STATIC are three separate
  // entries.
  const Case cases[] = {
      {"left", "Left"},         {"LEFT$", "Left$"},     {"Left%", "Left%"},
      {"mid", "Mid"},           {"MID$", "Mid$"},       {"midi", "Midi"},
      {"INT", "Int"},           {"int&", "Int&"},       {"str~&", "Str~&"},
      {"$static", "$Static"},   {"static", "Static"},   {"_STATIC", "_Static"},
      {"$console", "$Console"}, {"console", "Console"}, {"_console", "_Console"},
  };
  for (const Case& c : cases) EXPECT_EQ(spelled(c.word, KeywordCase::camel), c.camel) << c.word;
}

TEST(KeywordSpelling, NamesOfTheProgramAreNoKeywords) {
  // Suffixes are dropped from the end only, so Left$x stays a name. The empty word must be turned
  // away before hashing, which reads the word's first and last bytes.
  const std::string_view names[] = {
      "Print2", "Loop1",    "FNArea",    "fn",     "Total",   "Keyhits", "Seg",    "Print.x",
      "x$",     "$Format2", "$Includes", "$",      "_",       "",        "$$",     "_Foo",
      "End_",   "_Print",   "ThenElse",  "Left$x", "Left$$x", "__Exit",  "$_Exit", "Exit_",
  };
  for (const std::string_view name : names) {
    EXPECT_FALSE(find_keyword(name)) << name;
    // $NOPREFIX takes the "_" off listed words, never off the word asked for, so _Print and __Exit
    // still match nothing.
    EXPECT_FALSE(find_keyword(name, NoPrefix::on)) << name;
  }
}

TEST(KeywordSpelling, AfterNoPrefixQb64WordsGoWithoutTheirUnderscore) {
  struct Case {
    std::string_view word, off, on;
  };
  const Case cases[] = {
      {"keyhit", "-", "KeyHit"},
      {"RGB32", "-", "RGB32"},
      {"title$", "-", "Title$"},
      {"dynamic", "-", "Dynamic"},
      {"_keyhit", "_KeyHit", "_KeyHit"},
      {"width", "Width", "Width"},
      {"print", "Print", "Print"},
      {"include", "-", "-"},  // a metacommand's "$" is no QB64 prefix
      {"keyhits", "-", "-"},
      {"__keyhit", "-", "-"},
  };
  // The full list is asked first in both modes, so print and _keyhit give the same answer with
  // $NOPREFIX on or off; keyhit is found only in the second table.
  for (const Case& c : cases) {
    EXPECT_EQ(spelled(c.word, KeywordCase::camel), c.off) << c.word;
    EXPECT_EQ(spelled(c.word, KeywordCase::camel, NoPrefix::on), c.on) << c.word;
  }
  EXPECT_EQ(spelled("KEYHIT", KeywordCase::lower, NoPrefix::on), "keyhit");
}

TEST(KeywordSpelling, EveryListedWordFoundInEachCaseAndWithASuffix) {
  for (const std::string_view listed : listed_keywords()) {
    for (const std::string& word : {ascii::upper(listed), ascii::lower(listed)}) {
      const std::optional<Keyword> keyword = find_keyword(word);
      ASSERT_TRUE(keyword) << word;
      EXPECT_EQ(keyword->camel, listed) << word;
    }
    // A word listed with its own suffix gets a second one here: Mid$ is asked for as MID$%. Mid$%
    // is expected whether the lookup settles on Mid$ or Mid, since the bytes past the found part
    // are kept.
    const std::string suffixed = ascii::upper(listed) + "%";
    EXPECT_EQ(spelled(suffixed, KeywordCase::camel), std::string(listed) + "%");
    if (listed.starts_with('_')) {
      const std::string bare = ascii::lower(listed.substr(1));
      const std::optional<Keyword> keyword = find_keyword(bare, NoPrefix::on);
      ASSERT_TRUE(keyword) << bare;
      // Letter case is ignored because a bare word that is also listed by itself is found there
      // first, and that entry may be capitalised differently from the "_" one.
      EXPECT_TRUE(ascii::equal_ignoring_case(keyword->camel, bare)) << bare;
    }
  }
}

TEST(KeywordSpelling, DefFnNamesAreTold) {
  // Fnx is the shortest form that counts: three bytes pass the size test, while FN alone, with
  // two, does not.
  const std::string_view names[] = {"FNArea", "fnLeft$", "Fnx"};
  const std::string_view others[] = {"FN", "Fn", "Fix", "F", "", "Area"};
  for (const std::string_view name : names) {
    EXPECT_TRUE(is_def_fn_name(name)) << name;
    EXPECT_FALSE(find_keyword(name, NoPrefix::on)) << name;
  }
  for (const std::string_view other : others) EXPECT_FALSE(is_def_fn_name(other)) << other;
}

/// The words of the list the table is written from, as the source tree holds it.
std::vector<std::string> words_of_the_list() {
  // Binary mode keeps each line's bytes as stored, so a stray carriage return would show up as a
  // mismatch. A file that can't be opened gives an empty vector, which the caller has to check.
  std::ifstream file(VELT_KEYWORD_LIST, std::ios::binary);
  std::vector<std::string> words;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && !line.starts_with('#')) words.push_back(line);
  }
  return words;
}

TEST(KeywordSpelling, TableIsTheList) {
  const std::vector<std::string> words = words_of_the_list();
  ASSERT_FALSE(words.empty()) << "cannot read " << VELT_KEYWORD_LIST;
  const std::span<const std::string_view> table = listed_keywords();
  const char* const remedy =
      "format/keyword_list.h is not written from the list: run "
      "python3 format/make_keyword_list.py";
  // Equal sizes must be established first, as the loop indexes the span, which does no bounds
  // check, by the file's count.
  ASSERT_EQ(table.size(), words.size()) << remedy;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The number reported counts keywords from 1, not lines of the file, since blank and "#" lines
    // were skipped.
    ASSERT_EQ(table[i], words[i]) << "keyword " << i + 1 << ": " << remedy;
  }
}

}  // namespace
}  // namespace velt
