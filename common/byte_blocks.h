// Blocks of bytes looked at all at once, and the two loops built on them:
// the scan for the first stop byte of a run (first_stop) and the rewrite
// that copies a text a block at a time with a piece in place of each stop
// byte (rewrite_blocks). A kernel names its stop bytes by one expression
// over a block, of equal(), below(), high() and below_or_high() joined
// with |, so that the one expression serves the 16-byte blocks of SSE2 and
// the eight-byte words of builds without it. FastBlock is the widest the
// build has. The loops take their kernel's parts as lambdas, which the
// compiler inlines into them (a function pointer it may call per byte).
// Header-only (see common/simd.h).
//
// Flags: the bytes of a block that have a property, in the bit 0x80 of
// each byte. Mask: the flags as bits; Block::first(mask) is the place in
// the block of the lowest.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/simd.h"

#if TAB_AVX512
#include <immintrin.h>
#endif

namespace tab {

// Eight bytes in a 64-bit word, byte k of the block in bits 8k to 8k + 7
// on every host. The lowest flag is exact; a borrow may raise false flags
// above a true one, so the piece of a byte that is no stop must be itself.
class WordBlock {
 public:
  static constexpr std::size_t kWidth = 8;
  using Flags = std::uint64_t;
  using Mask = std::uint64_t;

  static WordBlock load(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    std::uint64_t x = 0;
    for (int k = 7; k >= 0; --k) x = x << 8 | u[k];
    return WordBlock(x);
  }
  void store(char* p) const {
    for (int k = 0; k < 8; ++k) p[k] = static_cast<char>(x_ >> 8 * k);
  }

  Flags equal(char c) const { return zero_bytes(x_ ^ kOnes * static_cast<unsigned char>(c)); }
  // The bytes below `c`, for `c` from 1 to 0x7F.
  Flags below(unsigned char c) const { return (x_ - kOnes * c) & ~x_ & kHighBits; }
  // 0x80 to 0xFF.
  Flags high() const { return x_ & kHighBits; }
  // The bytes below `c` (1 to 0x7F) and 0x80 to 0xFF.
  Flags below_or_high(unsigned char c) const { return below(c) | high(); }

  static Mask mask(Flags flags) { return flags; }
  static std::size_t first(Mask mask) {
    return static_cast<std::size_t>(std::countr_zero(mask)) / 8;
  }
  // The flags of the first `bytes` bytes, 1 to kWidth - 1.
  static Mask first_bytes(std::size_t bytes) { return (Mask{1} << 8 * bytes) - 1; }

 private:
  static constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  static constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

  explicit WordBlock(std::uint64_t x) : x_(x) {}
  static std::uint64_t zero_bytes(std::uint64_t y) { return (y - kOnes) & ~y & kHighBits; }

  std::uint64_t x_;
};

#if TAB_SSE2
// 16 bytes in an SSE2 register; every flag is exact (a flagged byte is
// 0xFF, movemask gathers the bits 0x80).
class Sse2Block {
 public:
  static constexpr std::size_t kWidth = 16;
  struct Flags {
    __m128i bytes;
    friend Flags operator|(Flags a, Flags b) { return {_mm_or_si128(a.bytes, b.bytes)}; }
  };
  using Mask = unsigned;

  static Sse2Block load(const char* p) {
    return Sse2Block(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  void store(char* p) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x_); }

  Flags equal(char c) const { return {_mm_cmpeq_epi8(x_, _mm_set1_epi8(c))}; }
  // Unsigned x <= c - 1, for `c` from 1 to 0x7F.
  Flags below(unsigned char c) const {
    return {_mm_cmpeq_epi8(_mm_min_epu8(x_, _mm_set1_epi8(static_cast<char>(c - 1))), x_)};
  }
  Flags high() const { return {x_}; }
  // Signed x < c: for `c` from 1 to 0x7F the bytes 0x80 to 0xFF are below.
  Flags below_or_high(unsigned char c) const {
    return {_mm_cmplt_epi8(x_, _mm_set1_epi8(static_cast<char>(c)))};
  }

  static Mask mask(Flags flags) { return static_cast<unsigned>(_mm_movemask_epi8(flags.bytes)); }
  static std::size_t first(Mask mask) { return static_cast<std::size_t>(std::countr_zero(mask)); }
  // The flags of the first `bytes` bytes, 1 to kWidth - 1.
  static Mask first_bytes(std::size_t bytes) { return (1U << bytes) - 1; }

 private:
  explicit Sse2Block(__m128i x) : x_(x) {}

  __m128i x_;
};

using FastBlock = Sse2Block;
#else
using FastBlock = WordBlock;
#endif

// The place of the first stop byte of `bytes`, bytes.size() when there is
// none. stops(block) flags the stop bytes of a block; short_scan(bytes)
// finds the first of fewer bytes than a block holds.
template <typename Block, typename Stops, typename ShortScan>
std::size_t first_stop(std::string_view bytes, Stops stops, ShortScan short_scan) {
  constexpr std::size_t kWidth = Block::kWidth;
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  if (n < kWidth) return short_scan(bytes);
  const auto stops_at = [&](std::size_t at) { return Block::mask(stops(Block::load(p + at))); };
  // Most runs end within their first block.
  if (const auto mask = stops_at(0); mask != 0) return Block::first(mask);
  std::size_t i = kWidth;
  for (; i + 2 * kWidth <= n; i += 2 * kWidth) {
    const auto low = stops_at(i), high = stops_at(i + kWidth);
    if ((low | high) != 0) {
      return low != 0 ? i + Block::first(low) : i + kWidth + Block::first(high);
    }
  }
  if (i + kWidth <= n) {
    if (const auto mask = stops_at(i); mask != 0) return i + Block::first(mask);
    i += kWidth;
  }
  if (i == n) return n;
  // The last block ends with the bytes and overlaps bytes already found
  // to hold no stop, so its first stop is the first of the rest.
  const auto mask = stops_at(n - kWidth);
  return mask != 0 ? n - kWidth + Block::first(mask) : n;
}

// The room past its pieces that rewrite_blocks stores into.
constexpr std::size_t kRewriteSlack = 16;

// Writes `text` at `out` a block at a time, with the piece of each byte
// that stops(block) flags in its place: put_piece(byte, at) writes it at
// `at` and returns its length. stops is called once for each block, in
// the order of the text, so that it may learn of the text as it goes (the
// bytes after the text in its last block are zero). Returns the length
// written. A block is stored whole and, after each piece, the rest of it
// again, so `out` must have room for the pieces and kRewriteSlack bytes
// more. The blocks are at a constant stride, so that no load waits for the
// pieces of the block before it; the last ones are read from a padded
// copy, never past the text.
template <typename Block, typename Stops, typename PutPiece>
std::size_t rewrite_blocks(std::string_view text, char* out, Stops stops, PutPiece put_piece) {
  constexpr std::size_t kWidth = Block::kWidth;
  static_assert(kWidth <= kRewriteSlack);
  std::size_t written = 0;
  // `in` has two blocks to read, of which the first `bytes` are the text's.
  const auto block = [&](const char* in, std::size_t bytes) {
    const Block x = Block::load(in);
    x.store(out + written);
    auto mask = Block::mask(stops(x));
    if (bytes < kWidth) mask &= Block::first_bytes(bytes);
    std::size_t from = 0;
    while (mask != 0) {
      const std::size_t at = Block::first(mask);
      written += at - from;
      written += put_piece(static_cast<unsigned char>(in[at]), out + written);
      from = at + 1;
      std::memcpy(out + written, in + from, kWidth);
      mask &= mask - 1;
    }
    written += bytes - from;
  };

  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  for (; n - i >= 2 * kWidth; i += kWidth) block(p + i, kWidth);
  if (i < n) {
    char padded[3 * kWidth] = {};
    const std::size_t rest = n - i;
    std::memcpy(padded, p + i, rest);
    for (std::size_t j = 0; j < rest; j += kWidth) block(padded + j, std::min(kWidth, rest - j));
  }
  return written;
}

// The parity of the set bits of a mask up to each bit: bit k of the result
// is set where bits 0 to k of `bits` hold an odd number of set bits. The
// blocks of a scan take it each alone, the parity of those before turning
// it, so that no block waits on the one before.
constexpr std::uint64_t prefix_parity(std::uint64_t bits) {
  for (unsigned shift = 1; shift < 64; shift *= 2) bits ^= bits << shift;
  return bits;
}

#if TAB_AVX512
// The same by one carry-less multiply with all ones, for the functions that
// run only where processor_runs_avx512().
TAB_AVX512_TARGET inline std::uint64_t prefix_parity_avx512(std::uint64_t bits) {
  const __m128i product =
      _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(bits)), _mm_set1_epi8(-1), 0);
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
}
#endif

}  // namespace tab
