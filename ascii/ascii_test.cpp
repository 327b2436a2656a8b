/*
 * Checks the ASCII helpers over all 256 byte values, then the comparisons and whole-string
 * conversions on chosen examples.
 */
#include "ascii/ascii.h"

#include <gtest/gtest.h>

#include <string_view>

namespace velt::ascii {
namespace {

TEST(Ascii, OnlyTheTwentySixLettersChangeCase) {
  // An int counts here because an 8-bit char could never reach 256; where char is signed, bytes
  // from 128 become negative.
  for (int byte = 0; byte < 256; ++byte) {
    const auto c = static_cast<char>(byte);
    const bool small = byte >= 'a' && byte <= 'z';
    const bool capital = byte >= 'A' && byte <= 'Z';
    EXPECT_EQ(is_letter(c), small || capital) << byte;
    EXPECT_EQ(to_upper(c), small ? static_cast<char>(byte - 32) : c) << byte;
    EXPECT_EQ(to_lower(c), capital ? static_cast<char>(byte + 32) : c) << byte;
  }
}

TEST(Ascii, ComparesIgnoringLetterCaseAlone) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  const Case cases[] = {
      {"", "", true},         {"Content-Length", "content-length", true},
      {"NEXT", "next", true}, {"A@", "a`", false},  // "@" and "`" are 0x20 apart, but no letters
      {"[", "{", false},      {"\xC0", "\xE0", false},  // Latin-1 letters are not ASCII
      {"ab", "abc", false},
  };
  for (const Case& c : cases) EXPECT_EQ(equal_ignoring_case(c.a, c.b), c.equal) << c.a;
  EXPECT_TRUE(ends_with_ignoring_case("PROG.Bas", ".bas"));
  // The size check must come first: 2 - 4 would wrap around and substr would throw.
  EXPECT_FALSE(ends_with_ignoring_case("as", ".bas"));
  // 0xE9 and 0xC9 lie 32 apart like a letter pair, yet both must stay unchanged.
  EXPECT_EQ(upper("DemO.bas\xE9"), "DEMO.BAS\xE9");
  EXPECT_EQ(lower("DemO.BAS\xC9"), "demo.bas\xC9");
}

}  // namespace
}  // namespace velt::ascii
