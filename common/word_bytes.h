#pragma once
// Tests on the eight bytes of a 64-bit word at once, for the loops that look at every byte.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velt {

inline constexpr std::uint64_t byte_ones = 0x0101010101010101;
inline constexpr std::uint64_t byte_high_bits = 0x8080808080808080;

inline constexpr std::uint64_t byte_low_bits = 0x7F7F7F7F7F7F7F7F;

/// The high bit of each byte of `word` that equals `byte` is set, and no other bit. Exact for
/// every byte: no carry passes from one byte to the next.
constexpr std::uint64_t bytes_equal_to(std::uint64_t word, char byte) {
  const std::uint64_t differences = word ^ (byte_ones * static_cast<unsigned char>(byte));
  // The high bit of (low seven bits + 0x7F) is set where those bits are not all zero.
  const std::uint64_t nonzero_low = (differences & byte_low_bits) + byte_low_bits;
  return ~(nonzero_low | differences | byte_low_bits);
}

/// True when some byte of `word` is below `bound` (at most 0x80): one subtraction, no more.
constexpr bool has_byte_below(std::uint64_t word, unsigned char bound) {
  return ((word - byte_ones * bound) & ~word & byte_high_bits) != 0;
}

/// Copies `count` bytes in a few fixed-size moves, which beat a general copy on runs as short
/// as lines; no byte outside the `count` is read or written.
inline void copy_few_bytes(char* to, const char* from, std::size_t count) {
  if (count >= 16) {
    for (std::size_t i = 0; i + 16 < count; i += 16) std::memcpy(to + i, from + i, 16);
    std::memcpy(to + count - 16, from + count - 16, 16);
  } else if (count >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + count - 8, from + count - 8, 8);
  } else if (count >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + count - 4, from + count - 4, 4);
  } else {
    for (std::size_t i = 0; i < count; ++i) to[i] = from[i];
  }
}

/// Sets `count` bytes to `byte` in the same way.
inline void fill_few_bytes(char* to, char byte, std::size_t count) {
  char pattern[16];
  std::memset(pattern, byte, sizeof pattern);
  if (count >= 16) {
    for (std::size_t i = 0; i + 16 < count; i += 16) std::memcpy(to + i, pattern, 16);
    std::memcpy(to + count - 16, pattern, 16);
  } else {
    for (std::size_t i = 0; i < count; ++i) to[i] = byte;
  }
}

}  // namespace velt
