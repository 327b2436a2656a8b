#include "format/keywords.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "format/keyword_list.h"
#include "format/names.h"

namespace velt {
namespace {

// The keywords in an open-addressing table built while compiling: at most a third full, so that
// a word that is no keyword (most words are names) mostly meets an empty slot at once.
constexpr std::size_t slot_count = 2048;
static_assert(std::size(keyword_list::words) * 3 <= slot_count);

constexpr std::uint32_t empty_hash = 2166136261u;

/// `hash` carried on over `bytes` folded to small letters (FNV-1a): a word's hash goes on from
/// its stem's, and a word read with a "_" before it from the hash of "_".
constexpr std::uint32_t hash_on(std::uint32_t hash, std::string_view bytes) {
  for (const char c : bytes) {
    hash = (hash ^ static_cast<unsigned char>(ascii::to_lower(c))) * 16777619u;
  }
  return hash;
}

constexpr std::uint32_t underscore_hash = hash_on(empty_hash, "_");

constexpr std::size_t first_slot(std::uint32_t hash) {
  return (hash ^ (hash >> 16)) & (slot_count - 1);
}
constexpr std::size_t next_slot(std::size_t slot) { return (slot + 1) & (slot_count - 1); }

struct Table {
  std::array<std::uint16_t, slot_count> slots{};  ///< a listed word's index + 1; 0 when empty
  std::size_t longest = 0;
  bool listed_twice = false;
};

constexpr Table built_table() {
  Table table;
  for (std::size_t index = 0; index < std::size(keyword_list::words); ++index) {
    const std::string_view word = keyword_list::words[index];
    std::size_t slot = first_slot(hash_on(empty_hash, word));
    for (; table.slots[slot] != 0; slot = next_slot(slot)) {
      const std::string_view there = keyword_list::words[table.slots[slot] - 1];
      if (ascii::equal_ignoring_case(there, word)) table.listed_twice = true;
    }
    table.slots[slot] = static_cast<std::uint16_t>(index + 1);
    table.longest = std::max(table.longest, word.size());
  }
  return table;
}

constexpr Table table = built_table();
static_assert(!table.listed_twice, "a keyword is listed twice");

/// The listed spelling of `word`, whose hash is `hash`, past `prefix` bytes of the listed word
/// (1 to look `word` up with a "_" before it): empty where it is not listed.
std::string_view listed_spelling(std::string_view word, std::uint32_t hash, std::size_t prefix) {
  for (std::size_t slot = first_slot(hash); table.slots[slot] != 0; slot = next_slot(slot)) {
    const std::string_view listed = keyword_list::words[table.slots[slot] - 1];
    if (listed.size() == prefix + word.size() && (prefix == 0 || listed[0] == '_') &&
        ascii::equal_ignoring_case(listed.substr(prefix), word)) {
      return listed.substr(prefix);
    }
  }
  return {};
}

/// `word` as listed, as written and then by its stem, with hashes going on from `start`.
std::string_view find_listed(std::string_view word, std::string_view stem, std::uint32_t start,
                             std::size_t prefix) {
  const std::uint32_t stem_hash = hash_on(start, stem);
  if (stem.size() < word.size()) {
    const std::uint32_t word_hash = hash_on(stem_hash, word.substr(stem.size()));
    if (const std::string_view found = listed_spelling(word, word_hash, prefix); !found.empty()) {
      return found;
    }
  }
  return listed_spelling(stem, stem_hash, prefix);
}

}  // namespace

std::optional<Keyword> find_keyword(std::string_view word, NoPrefix no_prefix) {
  const std::string_view stem = without_type_suffixes(word);
  if (stem.empty() || stem.size() > table.longest) return std::nullopt;
  if (const std::string_view found = find_listed(word, stem, empty_hash, 0); !found.empty()) {
    return Keyword{found};
  }
  if (no_prefix == NoPrefix::on) {
    if (const std::string_view found = find_listed(word, stem, underscore_hash, 1);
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
