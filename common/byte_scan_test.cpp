#include "common/byte_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/short_text.h"

namespace velt {
namespace {

/// The mask a chunk of `bytes` gives for `sought`, byte by byte.
unsigned mask_by_bytes(const char* bytes, char sought) {
  unsigned mask = 0;
  for (std::size_t i = 0; i < chunk_size; ++i) mask |= unsigned{bytes[i] == sought} << i;
  return mask;
}

template <typename Chunk>
void expect_chunk_masks_agree_with_bytes() {
  for (const char sought : {' ', '\t', '\r', '\n', '\x1A', '\0', '\xFF'}) {
    for (int value = 0; value < 256; ++value) {
      for (std::size_t place = 0; place < chunk_size; ++place) {
        char bytes[chunk_size];
        for (std::size_t i = 0; i < chunk_size; ++i) bytes[i] = i % 3 == 0 ? sought : 'A';
        bytes[place] = static_cast<char>(value);
        const Chunk chunk = Chunk::load(bytes);
        ASSERT_EQ(chunk.equal_to(sought), mask_by_bytes(bytes, sought)) << value << " at " << place;
        char stored[chunk_size];
        chunk.store(stored);
        ASSERT_EQ(std::memcmp(stored, bytes, chunk_size), 0);
      }
    }
  }
}

TEST(ByteChunk, MasksAgreeWithByteByByte) { expect_chunk_masks_agree_with_bytes<ByteChunk>(); }

TEST(ByteChunk, PortableMasksAgreeWithByteByByte) {
  expect_chunk_masks_agree_with_bytes<PortableByteChunk>();
}

// Every place of a block, each holding one of the bytes sought or not, among others that
// are; a copy stays within the count rounded up to a block.
TEST(ByteBlock, MasksEveryPlaceAndCopiesWholeBlocks) {
  char bytes[block_size];
  for (std::size_t place = 0; place < block_size; ++place) {
    for (std::size_t i = 0; i < block_size; ++i) bytes[i] = "ab\r\n"[(i * 7 + place) % 4];
    bytes[place] = place % 3 == 0 ? '\x1A' : 'z';
    std::uint64_t expected = 0;
    for (std::size_t i = 0; i < block_size; ++i) {
      const bool sought = bytes[i] == '\r' || bytes[i] == '\n' || bytes[i] == '\x1A';
      expected |= std::uint64_t{sought} << i;
    }
    ASSERT_EQ(ByteBlock::load(bytes).equal_to_any('\r', '\n', '\x1A'), expected) << place;
  }
  std::string to(3 * block_size, '-');
  copy_by_blocks(to.data(), std::string(2 * block_size, 'c').data(), block_size + 1);
  EXPECT_EQ(to, std::string(2 * block_size, 'c') + std::string(block_size, '-'));
  copy_by_blocks(to.data(), std::string(block_size, ' ').data(), 0);
  EXPECT_EQ(to[0], 'c');
}

/// Trimming byte by byte, the plain way.
std::string trimmed_by_bytes(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  std::size_t from = 0;
  while (from < text.size() && (text[from] == ' ' || text[from] == '\t')) ++from;
  return text.substr(from);
}

// Runs of blanks and tabs of every length at both ends of texts of every length, in a text
// whose bytes past its end are blanks left from a longer one.
TEST(ShortText, TrimAgreesWithByteByByte) {
  const std::string pieces[] = {"", " ", "\t", "  ", " \t", "\t ", "X", "X ", " X"};
  for (std::size_t lead = 0; lead < 40; ++lead) {
    for (std::size_t trail = 0; trail < 40; ++trail) {
      for (const std::string& middle : pieces) {
        for (std::size_t body :
             {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{200}}) {
          std::string text;
          for (std::size_t i = 0; i < lead; ++i) text += i % 5 == 3 ? '\t' : ' ';
          text += middle + std::string(body, 'B') + middle;
          for (std::size_t i = 0; i < trail; ++i) text += i % 7 == 6 ? '\t' : ' ';
          text = text.substr(0, ShortText::capacity);
          ShortText line(std::string(ShortText::capacity, ' '));
          line.clear();
          line.append(text);
          ASSERT_EQ(std::string(trimmed(line)), trimmed_by_bytes(text))
              << lead << " " << trail << " '" << middle << "' " << body;
        }
      }
    }
  }
}

}  // namespace
}  // namespace velt
