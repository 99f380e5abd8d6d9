// What the AVX-512 passes of the CSV and JSON pieces (csv_writer_avx512.cc,
// json_writer_avx512.cc) share: they take 64 bytes of a text at a time;
// a block with no byte to convert or escape is stored whole, any other
// has the piece of each of its bytes made in a lane of 32 or 64 bits, one
// byte of the piece in each of the lane's bytes, and the lanes packed with
// one compress, without a branch per piece. The bytes of the pieces are
// made for all 64 bytes at once, one register for each place in a piece
// ("planes"), and interleaved into the lanes; the text's bytes are first
// put in the order that makes the lanes of each register follow the text.
// Built for the AVX-512 target of common/simd.h; run only where
// processor_runs_avx512().
#pragma once

#include "common/simd.h"

#if TAB_AVX512
#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "dumper/utf8_values.h"

namespace tab::avx512 {

// The planes of the forms of the bytes 0x80 to 0xFF (Utf8Pieces::high),
// kept in registers for a whole text.
struct HighForms {
  __m512i low[3], high[3];  // their first and last 64 bytes
};

TAB_AVX512_TARGET inline HighForms load_high_forms(const Utf8Pieces& pieces) {
  HighForms f;
  for (std::size_t k = 0; k < 3; ++k) {
    f.low[k] = _mm512_load_si512(pieces.high[k].data());
    f.high[k] = _mm512_load_si512(pieces.high[k].data() + 64);
  }
  return f;
}

// Byte k of the form of every byte of `x` of 0x80 to 0xFF (the others get
// a byte of no meaning).
TAB_AVX512_TARGET inline __m512i form_plane(const HighForms& f, std::size_t k, __m512i x) {
  return _mm512_maskz_permutex2var_epi8(~0ULL, f.low[k], x, f.high[k]);
}

// The order of the text's bytes in which lanes of `width` bytes (2 or 4)
// interleaved by unpacks (pair_lanes, quad_lanes) follow the text: the
// unpacks work in 128-bit lanes, so that place L * 16 + g * r + w (L the
// 128-bit lane, g = 16 / width) ends in register r at lane g * L + w, and
// holds byte 4 * g * r + g * L + w.
constexpr std::array<std::uint8_t, 64> unpack_order(int width) {
  const int g = 16 / width;
  std::array<std::uint8_t, 64> order{};
  for (int p = 0; p < 64; ++p) {
    const int lane = p / 16, r = p % 16 / g, w = p % g;
    order[p] = static_cast<std::uint8_t>(4 * g * r + g * lane + w);
  }
  return order;
}

// unpack_order(2): 16-bit lanes.
TAB_AVX512_TARGET inline __m512i pair_order() {
  alignas(64) static constexpr auto kOrder = unpack_order(2);
  return _mm512_load_si512(kOrder.data());
}

// unpack_order(4): 32-bit lanes.
TAB_AVX512_TARGET inline __m512i quad_order() {
  alignas(64) static constexpr auto kOrder = unpack_order(4);
  return _mm512_load_si512(kOrder.data());
}

// Lanes of 64 bits made of two of 32 (octet_lanes): place L * 16 + 4 * j +
// 2 * h + e ends in register 2 * j + h at lane 2 * L + e, and holds byte
// 16 * j + 8 * h + 2 * L + e.
TAB_AVX512_TARGET inline __m512i octet_order() {
  alignas(64) static constexpr auto kOrder = [] {
    std::array<std::uint8_t, 64> order{};
    for (int p = 0; p < 64; ++p) {
      const int lane = p / 16, j = p % 16 / 4, h = p % 4 / 2, e = p % 2;
      order[p] = static_cast<std::uint8_t>(16 * j + 8 * h + 2 * lane + e);
    }
    return order;
  }();
  return _mm512_load_si512(kOrder.data());
}

// The planes b0 and b1 of 64 bytes (in pair_order) as two registers of
// 32 16-bit lanes, bytes 32 * r to 32 * r + 31 in register r.
struct PairLanes {
  __m512i r[2];
};
TAB_AVX512_TARGET inline PairLanes pair_lanes(__m512i b0, __m512i b1) {
  return {{_mm512_maskz_unpacklo_epi8(~0ULL, b0, b1), _mm512_maskz_unpackhi_epi8(~0ULL, b0, b1)}};
}

// The planes b0 to b3 of 64 bytes (in quad_order) as four registers of
// sixteen 32-bit lanes, bytes 16 * j to 16 * j + 15 in register j.
struct QuadLanes {
  __m512i r[4];
};
TAB_AVX512_TARGET inline QuadLanes quad_lanes(__m512i b0, __m512i b1, __m512i b2, __m512i b3) {
  const PairLanes p01 = pair_lanes(b0, b1), p23 = pair_lanes(b2, b3);
  return {{_mm512_maskz_unpacklo_epi16(0xFFFFFFFF, p01.r[0], p23.r[0]),
           _mm512_maskz_unpackhi_epi16(0xFFFFFFFF, p01.r[0], p23.r[0]),
           _mm512_maskz_unpacklo_epi16(0xFFFFFFFF, p01.r[1], p23.r[1]),
           _mm512_maskz_unpackhi_epi16(0xFFFFFFFF, p01.r[1], p23.r[1])}};
}

// The 32-bit lanes of `first` (bytes 0 to 3 of each piece) and `second`
// (bytes 4 to 7), made by quad_lanes of bytes in octet_order, as eight
// registers of eight 64-bit lanes, bytes 8 * g to 8 * g + 7 in register g.
struct OctetLanes {
  __m512i r[8];
};
TAB_AVX512_TARGET inline OctetLanes octet_lanes(const QuadLanes& first, const QuadLanes& second) {
  OctetLanes lanes;
  for (std::size_t j = 0; j < 4; ++j) {
    lanes.r[2 * j] = _mm512_maskz_unpacklo_epi32(0xFFFF, first.r[j], second.r[j]);
    lanes.r[2 * j + 1] = _mm512_maskz_unpackhi_epi32(0xFFFF, first.r[j], second.r[j]);
  }
  return lanes;
}

// Packs the pieces in the lanes of `lanes`, the first byte of each lane
// flagged in `firsts` (the lanes of the text's bytes) and its other bytes
// where they are not zero (no piece holds a zero past its first byte), at
// `out`; returns their length. The store is 64 bytes whole: the pieces of
// up to 64 bytes end within their room, the last ones within kPieceSlack
// past it.
TAB_AVX512_TARGET inline std::size_t pack(__m512i lanes, std::uint64_t firsts, char* out) {
  const std::uint64_t keep = _mm512_test_epi8_mask(lanes, lanes) | firsts;
  _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(keep, lanes));
  return static_cast<std::size_t>(_mm_popcnt_u64(keep));
}

// The first bytes of the lanes of `count` text bytes from byte `from` of
// `in_text` on, for lanes of 16 bits (`count` 32), 32 bits (16) or 64 bits
// (8).
TAB_AVX512_TARGET inline std::uint64_t lane_firsts(std::uint64_t in_text, unsigned from,
                                                   unsigned count) {
  const std::uint64_t bits = _bzhi_u64(in_text >> from, count);
  return _pdep_u64(bits, count == 32   ? 0x5555555555555555ULL
                         : count == 16 ? 0x1111111111111111ULL
                                       : 0x0101010101010101ULL);
}

// The mask of the bytes of a text under `in_text` once put in `order`.
TAB_AVX512_TARGET inline std::uint64_t ordered_mask(__m512i order, std::uint64_t in_text) {
  return _mm512_movepi8_mask(
      _mm512_maskz_permutexvar_epi8(~0ULL, order, _mm512_movm_epi8(in_text)));
}

}  // namespace tab::avx512

#endif
