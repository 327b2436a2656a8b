/*
 * Checks the whole-word byte tests, and the trimming of leading blanks, against answers worked out
 * one byte at a time. Inputs are swept rather than picked: each of the 256 byte values is tried,
 * at each of a word's eight places or after indents of 0 to 19.
 */
#include "common/word_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/short_text.h"

namespace velt {
namespace {

// The bytes keep their memory order, so flags copied back the same way line up index by index on
// either byte order.
std::uint64_t word_of(const unsigned char (&bytes)[8]) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Every byte value at every place, among neighbours that are the byte searched for (where a
// borrow or carry between bytes would show) and among neighbours that are not.
TEST(WordBytes, FlagsExactlyTheBytesEqualToTheOneSought) {
  for (const char sought : {' ', '\t', '\r', '\n', '\x1A', '\0', '\xFF'}) {
    for (const auto neighbour : {static_cast<unsigned char>(sought), static_cast<unsigned char>('A')}) {
      for (int value = 0; value < 256; ++value) {
        for (int place = 0; place < 8; ++place) {
          unsigned char bytes[8];
          std::memset(bytes, neighbour, sizeof bytes);
          bytes[place] = static_cast<unsigned char>(value);
          const std::uint64_t flags = bytes_equal_to(word_of(bytes), sought);
          for (int i = 0; i < 8; ++i) {
            unsigned char flag[8];
            std::memcpy(flag, &flags, sizeof flag);
            // The cast matters for '\xFF': where char is signed it is -1, which would not equal
            // the byte 255.
            const bool equal = bytes[i] == static_cast<unsigned char>(sought);
            ASSERT_EQ(flag[i], equal ? 0x80 : 0x00)
                << "sought " << int(sought) << " value " << value << " at " << place;
          }
        }
      }
    }
  }
}

TEST(WordBytes, TellsWhetherAnyByteIsBelowABound) {
  for (int value = 0; value < 256; ++value) {
    for (int place = 0; place < 8; ++place) {
      unsigned char bytes[8];
      std::memset(bytes, 'A', sizeof bytes);
      bytes[place] = static_cast<unsigned char>(value);
      // The 'A's are 0x41, above the bound, so the placed byte alone decides: 0x1A gives true,
      // 0x1B false.
      ASSERT_EQ(has_byte_below(word_of(bytes), 0x1B), value < 0x1B) << value << " at " << place;
    }
  }
}

TEST(WordBytes, TrimAgreesWithByteByByteForAnyByteAfterAnyIndent) {
  for (std::size_t indent = 0; indent < 20; ++indent) {
    for (int value = 0; value < 256; ++value) {
      std::string text;
      // Tabs fall at 1, 4, 7 and so on, so longer indents mix both kinds of blank.
      for (std::size_t i = 0; i < indent; ++i) text += (i % 3 == 1) ? '\t' : ' ';
      text += static_cast<char>(value);
      text += "REST OF IT";
      std::size_t from = 0;
      while (from < text.size() && (text[from] == ' ' || text[from] == '\t')) ++from;
      ASSERT_EQ(trimmed(text), std::string_view(text).substr(from)) << indent << " " << value;
    }
  }
}

}  // namespace
}  // namespace velt
