#include "format/keywords.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "format/keyword_list.h"
#include "format/names.h"

namespace velt {
namespace {

// The keywords in open-addressing tables built while compiling, at most a third full, so that a
// word that is no keyword (most words are names) mostly meets an empty slot at once, and else a
// slot whose tag tells it apart without reading the listed word. A word's hash is made of its
// length and four of its bytes, not all of them: it costs the same for long words as for short.
constexpr std::size_t slot_bits = 11;
constexpr std::size_t slot_count = std::size_t{1} << slot_bits;
static_assert(std::size(keyword_list::words) * 3 <= slot_count);
static_assert(std::size(keyword_list::words) < 0xFFFF, "a slot holds a word's index in 16 bits");

/// A word's length and its first, second, middle and last bytes in small letters, mixed.
constexpr std::uint64_t hash_of(std::string_view word) {
  const std::size_t n = word.size();
  const auto byte = [&](std::size_t i) -> std::uint64_t {
    return static_cast<unsigned char>(ascii::to_lower(word[i]));
  };
  const std::uint64_t key =
      n | byte(0) << 8 | byte(n > 1 ? 1 : 0) << 16 | byte(n / 2) << 24 | byte(n - 1) << 32;
  return key * 0x9E3779B97F4A7C15u;
}

constexpr std::size_t first_slot(std::uint64_t hash) { return hash >> (64 - slot_bits); }
// Bits of the product's middle, which each byte of the key reaches (its low bits hold the
// length and the first byte alone).
constexpr std::uint16_t tag_of(std::uint64_t hash) {
  return static_cast<std::uint16_t>(hash >> 32);
}
constexpr std::size_t next_slot(std::size_t slot) { return (slot + 1) & (slot_count - 1); }

struct Slot {
  std::uint16_t word = 0;  ///< the listed word's index + 1; 0 where the slot is empty
  std::uint16_t tag = 0;   ///< 16 bits of its hash
};

/// The listed words, or after $NOPREFIX (`prefix` 1) the QB64 words without their "_".
struct Table {
  std::array<Slot, slot_count> slots{};
  std::size_t prefix = 0;
  std::size_t longest = 0;
  bool listed_twice = false;
  /// The bytes listed words end with, in small letters: a word with a type suffix that none
  /// ends with is looked up only without it (few are listed with theirs: Mid$).
  std::array<bool, 256> last_bytes{};
};

constexpr Table built_table(std::size_t prefix) {
  Table table;
  table.prefix = prefix;
  for (std::size_t index = 0; index < std::size(keyword_list::words); ++index) {
    const std::string_view listed = keyword_list::words[index];
    if (prefix != 0 && !listed.starts_with('_')) continue;
    const std::string_view word = listed.substr(prefix);
    const std::uint64_t hash = hash_of(word);
    std::size_t slot = first_slot(hash);
    for (; table.slots[slot].word != 0; slot = next_slot(slot)) {
      const std::string_view there = keyword_list::words[table.slots[slot].word - 1];
      if (ascii::equal_ignoring_case(there.substr(prefix), word)) table.listed_twice = true;
    }
    table.slots[slot] = {static_cast<std::uint16_t>(index + 1), tag_of(hash)};
    table.last_bytes[static_cast<unsigned char>(ascii::to_lower(word.back()))] = true;
    table.longest = std::max(table.longest, word.size());
  }
  return table;
}

constexpr Table listed_words = built_table(0);
constexpr Table without_underscore = built_table(1);
static_assert(!listed_words.listed_twice, "a keyword is listed twice");

/// The spelling `table` lists `word` with: empty where it lists no such word.
std::string_view listed_spelling(const Table& table, std::string_view word) {
  if (word.empty() || word.size() > table.longest) return {};
  const std::uint64_t hash = hash_of(word);
  const std::uint16_t tag = tag_of(hash);
  for (std::size_t slot = first_slot(hash); table.slots[slot].word != 0; slot = next_slot(slot)) {
    if (table.slots[slot].tag != tag) continue;
    const std::string_view listed =
        keyword_list::words[table.slots[slot].word - 1].substr(table.prefix);
    if (ascii::equal_ignoring_case(listed, word)) return listed;
  }
  return {};
}

/// The spelling `table` lists `word` with, as written or else without its type suffixes.
std::string_view listed_spelling(const Table& table, std::string_view word, std::string_view stem) {
  if (stem.size() < word.size() &&
      table.last_bytes[static_cast<unsigned char>(ascii::to_lower(word.back()))]) {
    if (const std::string_view found = listed_spelling(table, word); !found.empty()) {
      return found;
    }
  }
  return listed_spelling(table, stem);
}

}  // namespace

std::optional<Keyword> find_keyword(std::string_view word, NoPrefix no_prefix) {
  const std::string_view stem = without_type_suffixes(word);
  if (const std::string_view found = listed_spelling(listed_words, word, stem); !found.empty()) {
    return Keyword{found};
  }
  if (no_prefix == NoPrefix::on) {
    if (const std::string_view found = listed_spelling(without_underscore, word, stem);
        !found.empty()) {
      return Keyword{found};
    }
  }
  return std::nullopt;
}

void spell_keyword(std::string_view word, Keyword keyword, KeywordCase letter_case, char* out) {
  switch (letter_case) {
    case KeywordCase::keep:
      for (std::size_t i = 0; i < word.size(); ++i) out[i] = word[i];
      return;
    case KeywordCase::upper:
      for (std::size_t i = 0; i < word.size(); ++i) out[i] = ascii::to_upper(word[i]);
      return;
    case KeywordCase::lower:
      for (std::size_t i = 0; i < word.size(); ++i) out[i] = ascii::to_lower(word[i]);
      return;
    case KeywordCase::camel: {
      const std::size_t listed = std::min(keyword.camel.size(), word.size());
      for (std::size_t i = 0; i < listed; ++i) out[i] = keyword.camel[i];
      for (std::size_t i = listed; i < word.size(); ++i) out[i] = word[i];
      return;
    }
  }
}

void append_keyword(std::string& out, std::string_view word, Keyword keyword,
                    KeywordCase letter_case) {
  const std::size_t start = out.size();
  out.resize(start + word.size());
  spell_keyword(word, keyword, letter_case, out.data() + start);
}

std::span<const std::string_view> listed_keywords() { return keyword_list::words; }

}  // namespace velt
