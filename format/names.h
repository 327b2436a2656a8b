#pragma once
// The bytes a name is made of and the type suffixes it may end with: one definition for the
// rules, the outline and the server, with the two variants that differ on purpose.

#include <cstddef>
#include <string_view>

#include "ascii/ascii.h"

namespace velt {

/// A byte of a name after its first: a letter, a digit, "." or "_".
constexpr bool is_name_byte(char c) {
  return ascii::is_letter(c) || ascii::is_digit(c) || c == '.' || c == '_';
}

/// A type suffix, newer dialects' "~" and "`" among them: a name ends with any run of these.
constexpr bool is_type_suffix(char c) {
  return c == '$' || c == '%' || c == '&' || c == '!' || c == '#' || c == '~' || c == '`';
}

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
