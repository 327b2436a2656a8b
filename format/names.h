#pragma once
// The bytes a name is made of and the type suffixes it may end with: one definition for the
// rules, the outline and the server, with the two variants that differ on purpose.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ascii/ascii.h"
#include "common/byte_scan.h"

namespace velt {

/// A byte of a name after its first: a letter, a digit, "." or "_".
constexpr bool is_name_byte(char c) {
  return ascii::is_letter(c) || ascii::is_digit(c) || c == '.' || c == '_';
}

/// The high bit of each byte of `word` that is a name byte, and no other bit: `is_name_byte`
/// eight bytes at a time, exact for every byte.
constexpr std::uint64_t name_bytes_of(std::uint64_t word) {
  // On the low seven bits nothing carries out of a byte; bytes with the high bit are in no name.
  const std::uint64_t low = word & byte_low_bits;
  const auto from = [](std::uint64_t bytes, unsigned char first) {
    return bytes + byte_ones * (0x80 - first);  // the high bit is set where a byte >= first
  };
  const std::uint64_t folded = low | byte_ones * 0x20;  // a capital as its small letter
  const std::uint64_t letters = from(folded, 'a') & ~from(folded, 'z' + 1);
  const std::uint64_t digits = from(low, '0') & ~from(low, '9' + 1);
  return ((letters | digits) & ~word & byte_high_bits) | bytes_equal_to(word, '.') |
         bytes_equal_to(word, '_');
}
// The word-at-a-time test agrees with the one definition of a name byte on every byte.
static_assert([] {
  for (unsigned c = 0; c < 256; ++c) {
    const std::uint64_t expected = is_name_byte(static_cast<char>(c)) ? byte_high_bits : 0;
    if (name_bytes_of(byte_ones * c) != expected) return false;
  }
  return true;
}());

/// A type suffix, newer dialects' "~" and "`" among them: a name ends with any run of these.
constexpr bool is_type_suffix(char c) {
  return c == '$' || c == '%' || c == '&' || c == '!' || c == '#' || c == '~' || c == '`';
}

/// Whether each of the 256 bytes holds, as a table: one load where a branch would be guessed
/// badly.
constexpr std::array<bool, 256> byte_table(bool (*holds)(char)) {
  std::array<bool, 256> table{};
  for (unsigned c = 0; c < 256; ++c) table[c] = holds(static_cast<char>(c));
  return table;
}
inline constexpr std::array<bool, 256> name_byte_table = byte_table(is_name_byte);
inline constexpr std::array<bool, 256> type_suffix_table = byte_table(is_type_suffix);

/// `name` without the type suffixes it ends with.
constexpr std::string_view without_type_suffixes(std::string_view name) {
  std::size_t end = name.size();
  while (end > 0 && is_type_suffix(name[end - 1])) --end;
  return name.substr(0, end);
}

/// A byte of a procedure's name as an outline shows it: bytes of 0x80 and above count too, so
/// that a name holding letters of a code page or of UTF-8 is shown whole, not cut at the first.
constexpr bool is_shown_name_byte(char c) {
  return is_name_byte(c) || static_cast<unsigned char>(c) >= 0x80;
}

/// A byte of a keyword as a diagnostic's range covers it: "$" counts too, so that the range of
/// a metacommand ("$IF", "$ELSEIF") holds its "$".
constexpr bool is_keyword_range_byte(char c) { return is_name_byte(c) || c == '$'; }

}  // namespace velt
