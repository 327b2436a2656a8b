#pragma once
// Byte scanning: masks of the places where bytes equal the ones sought, eight bytes at a time
// (a word), sixteen (a chunk, one SSE2 register where the processor has them) and sixty-four
// (a block).
//
// Reading past the end: `load` takes a whole chunk or block and `store` writes one, whatever
// the length of the text they are used on. Every caller loads and stores only where a block of
// room lies behind (and, where it says so, in front of) the bytes it means, and never uses
// the bytes it took from that room.

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velt {

// Eight bytes of a 64-bit word, tested without a branch.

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

/// The letters a to z of `word` in capitals; every other byte stays. Exact for every byte.
constexpr std::uint64_t upper_ascii_word(std::uint64_t word) {
  // On the low seven bits nothing carries out of a byte; bytes with the high bit are no letters.
  const std::uint64_t low = word & byte_low_bits;
  const std::uint64_t from_a = low + byte_ones * (0x80 - 'a');
  const std::uint64_t past_z = low + byte_ones * (0x80 - 'z' - 1);
  const std::uint64_t letters = (from_a & ~past_z) & ~word & byte_high_bits;
  return word ^ (letters >> 2);  // 0x80 >> 2 is the 0x20 between a small letter and its capital
}

// Sixteen bytes of a chunk.

inline constexpr std::size_t chunk_size = 16;

/// Sixteen bytes held for testing, one at a time; for processors without SSE2.
class PortableByteChunk {
 public:
  static PortableByteChunk load(const char* bytes) {
    PortableByteChunk chunk;
    std::memcpy(chunk.bytes_, bytes, chunk_size);
    return chunk;
  }
  void store(char* to) const { std::memcpy(to, bytes_, chunk_size); }
  /// Bit i is set where byte i equals `byte`; bits 16 and up are clear.
  unsigned equal_to(char byte) const {
    unsigned mask = 0;
    for (std::size_t i = 0; i < chunk_size; ++i) mask |= unsigned{bytes_[i] == byte} << i;
    return mask;
  }
  /// Bit i is set where byte i equals one of `bytes`.
  template <typename... Bytes>
  unsigned equal_to_any(Bytes... bytes) const {
    return (equal_to(bytes) | ...);
  }

 private:
  char bytes_[chunk_size];
};

#if defined(__SSE2__)
/// Sixteen bytes held for testing, in one SSE2 register.
class Sse2ByteChunk {
 public:
  static Sse2ByteChunk load(const char* bytes) {
    Sse2ByteChunk chunk;
    chunk.bytes_ = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    return chunk;
  }
  void store(char* to) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes_); }
  /// Bit i is set where byte i equals `byte`; bits 16 and up are clear.
  unsigned equal_to(char byte) const { return equal_to_any(byte); }
  /// Bit i is set where byte i equals one of `bytes`: the tests are joined in the register,
  /// and one mask is taken from it.
  template <typename... Bytes>
  unsigned equal_to_any(Bytes... bytes) const {
    const __m128i found = (... | _mm_cmpeq_epi8(bytes_, _mm_set1_epi8(bytes)));
    return static_cast<unsigned>(_mm_movemask_epi8(found));
  }

 private:
  __m128i bytes_;
};
using ByteChunk = Sse2ByteChunk;
#else
using ByteChunk = PortableByteChunk;
#endif

inline constexpr std::size_t block_size = 4 * chunk_size;

/// A mask with the bits below `count` set; `count` at most 64.
constexpr std::uint64_t low_bits(std::size_t count) {
  return count >= block_size ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

/// Sixty-four bytes held for testing, as four chunks: most lines fit in one block. The chunks
/// are members of their own, not an array, so that compilers keep them in registers.
class ByteBlock {
 public:
  static ByteBlock load(const char* bytes) {
    return ByteBlock(ByteChunk::load(bytes), ByteChunk::load(bytes + chunk_size),
                     ByteChunk::load(bytes + 2 * chunk_size),
                     ByteChunk::load(bytes + 3 * chunk_size));
  }
  void store(char* to) const {
    first_.store(to);
    second_.store(to + chunk_size);
    third_.store(to + 2 * chunk_size);
    fourth_.store(to + 3 * chunk_size);
  }
  /// Bit i is set where byte i equals one of `bytes`.
  template <typename... Bytes>
  std::uint64_t equal_to_any(Bytes... bytes) const {
    return std::uint64_t{first_.equal_to_any(bytes...)} |
           std::uint64_t{second_.equal_to_any(bytes...)} << chunk_size |
           std::uint64_t{third_.equal_to_any(bytes...)} << 2 * chunk_size |
           std::uint64_t{fourth_.equal_to_any(bytes...)} << 3 * chunk_size;
  }

 private:
  ByteBlock(ByteChunk first, ByteChunk second, ByteChunk third, ByteChunk fourth)
      : first_(first), second_(second), third_(third), fourth_(fourth) {}

  ByteChunk first_;
  ByteChunk second_;
  ByteChunk third_;
  ByteChunk fourth_;
};

/// Copies `count` bytes a block at a time: up to a block past them is read and written.
inline void copy_by_blocks(char* to, const char* from, std::size_t count) {
  for (std::size_t i = 0; i < count; i += block_size) ByteBlock::load(from + i).store(to + i);
}

}  // namespace velt
