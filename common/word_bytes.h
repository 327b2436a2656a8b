#pragma once
// Tests on the eight bytes of a 64-bit word at once, for the loops that look at every byte.

#include <cstdint>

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

}  // namespace velt
