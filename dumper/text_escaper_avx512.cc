// The AVX-512 escaper of quoted texts (see text_escaper.h). It is built for
// the AVX-512 target of common/simd.h whatever the build's own target, and
// escape_text runs it only where the processor has it.
#include "dumper/text_escaper.h"

#if TAB_AVX512
#include <immintrin.h>

#include <cstdint>

namespace tab {

namespace {

// The bytes the escapers stop at (see text_escaper.cc), one bit each.
template <bool kRaw>
TAB_AVX512_TARGET inline __mmask64 stop_mask(__m512i x) {
  const __mmask64 quote_or_escape = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(kQuote)) |
                                    _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(kEscape));
  if constexpr (kRaw) {
    return quote_or_escape | _mm512_cmplt_epu8_mask(x, _mm512_set1_epi8(0x20)) |
           _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(static_cast<char>(0xFF)));
  } else {
    // Signed, the bytes 0x80 to 0xFF are below 0x20 too.
    return quote_or_escape | _mm512_cmplt_epi8_mask(x, _mm512_set1_epi8(0x20));
  }
}

// What the escaper keeps in registers for a whole text.
struct Tables {
  __m512i special_bytes;   // the short escape bytes in every 128-bit lane
  __m512i special_pieces;  // their pieces, one per 32-bit lane
  // Their pieces, one per 16-bit lane, twice: place k holds the piece of
  // the byte of low four bits k & 15.
  __m512i special_pairs;
};

TAB_AVX512_TARGET inline Tables load_tables(const EscapeTable& table) {
  const __m512i pieces = _mm512_loadu_si512(table.short_escape_pieces().data());
  const __m256i pairs = _mm512_maskz_cvtepi32_epi16(0xFFFF, pieces);
  return {_mm512_maskz_broadcast_i32x4(0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                                   table.short_escape_bytes().data()))),
          pieces, _mm512_maskz_broadcast_i64x4(0xFF, pairs)};
}

// Stores the pieces `packed` from the lanes' bytes that `keep` flags at
// `out`: 64 bytes whole, or under a mask of their length where `whole` is
// false. Returns their length.
TAB_AVX512_TARGET inline std::size_t store_packed(__m512i packed, std::uint64_t keep, bool whole,
                                                  char* out) {
  const auto length = static_cast<std::size_t>(_mm_popcnt_u64(keep));
  if (whole) {
    _mm512_storeu_si512(out, packed);
  } else {
    _mm512_mask_storeu_epi8(out, _bzhi_u64(~0ULL, static_cast<unsigned>(length)), packed);
  }
  return length;
}

// The pieces of 16 bytes, one per 32-bit lane (the byte zero-extended in
// `lanes`), packed at `out`; returns their length. A byte that is no stop
// is its own piece. Of the others, a special byte (a short escape byte of
// the escape table) has its piece from the table, any other a backslash
// and three octal digits: multishift puts bits 6 to 13, 3 to 10 and 0 to 7
// of the lane into its bytes 1, 2 and 3, and (those & 03, 07, 07) | "\\000"
// are the digits. `stops` and `special` flag lanes in the low bits of a
// 16-bit mask. The store is 64 bytes whole, or under a mask of the pieces'
// length where `whole` is false.
TAB_AVX512_TARGET inline std::size_t put_pieces(const Tables& tables, __m512i lanes,
                                                std::uint32_t stops, std::uint32_t special,
                                                bool whole, char* out) {
  const __m512i digit_shifts = _mm512_set1_epi64(0x2023260000030600);
  const __m512i digit_bits = _mm512_set1_epi32(0x07070300);
  const __m512i octal_base = _mm512_set1_epi32(0x30303000 | static_cast<std::uint8_t>(kEscape));
  const __m512i octal =
      _mm512_ternarylogic_epi32(_mm512_maskz_multishift_epi64_epi8(~0ULL, digit_shifts, lanes),
                                digit_bits, octal_base, 0xEA);  // a & b | c
  __m512i piece = _mm512_mask_mov_epi32(lanes, static_cast<__mmask16>(stops), octal);
  piece = _mm512_mask_permutexvar_epi32(piece, static_cast<__mmask16>(special), lanes,
                                        tables.special_pieces);
  // A piece's own bytes are its nonzero ones; a lane outside the text holds
  // zero, which is no stop there.
  const std::uint64_t keep = _mm512_test_epi8_mask(piece, piece);
  return store_packed(_mm512_maskz_compress_epi8(keep, piece), keep, whole, out);
}

// The pieces of 32 bytes whose stops are all special bytes, one per 16-bit
// lane (the byte zero-extended in `lanes`), packed at `out`; returns their
// length. A special byte's piece is its two bytes from the table, any other
// byte its own; its zero high byte is dropped, as are the lanes outside
// the text, which hold zero. `special` flags lanes. The store is as in
// put_pieces.
TAB_AVX512_TARGET inline std::size_t put_pairs(const Tables& tables, __m512i lanes,
                                               std::uint32_t special, bool whole, char* out) {
  // vpermw looks at the low five bits of a lane, of which the table's
  // halves make the low four count.
  const __m512i piece = _mm512_mask_permutexvar_epi16(lanes, static_cast<__mmask32>(special), lanes,
                                                      tables.special_pairs);
  const std::uint64_t keep = _mm512_test_epi8_mask(piece, piece);
  return store_packed(_mm512_maskz_compress_epi8(keep, piece), keep, whole, out);
}

// One block of up to 64 bytes, without a branch on what it holds where the
// branch is hard to foresee: a whole block without stops goes the way of one
// with them, since in texts with a stop every few dozen bytes the branches
// cost more than the work they would save. The last block of a text, most
// often the whole of a short text, is copied when it has none. With raw 8-bit
// output nearly every stop is a special byte, so a block whose stops all are
// has its pieces made in 16-bit lanes (put_pairs, two steps instead of four).
// A whole block is read with plain loads and its stores are whole: each at
// `written` <= 4 * (the bytes before it), so 64 bytes end within the room of
// the bytes up to the block's end. The last, shorter block is read under
// masks, so never past the text, and stored under masks of what it writes;
// all its groups are made, those past the text writing nothing, since its
// length is as hard to foresee as its stops.
template <bool kRaw, bool kWhole>
TAB_AVX512_TARGET inline std::size_t escape_block(const Tables& tables, const char* in,
                                                  std::size_t bytes, char* out) {
  const __mmask64 in_text = kWhole ? ~0ULL : _bzhi_u64(~0ULL, static_cast<unsigned>(bytes));
  const __m512i x = kWhole ? _mm512_loadu_si512(in) : _mm512_maskz_loadu_epi8(in_text, in);
  const __mmask64 stops = stop_mask<kRaw>(x) & in_text;
  if (!kWhole && stops == 0) {
    _mm512_mask_storeu_epi8(out, in_text, x);
    return bytes;
  }
  // Bytes above 0x7F shuffle to zero, so only bytes below it are special.
  const __mmask64 special =
      _mm512_cmpeq_epi8_mask(x, _mm512_shuffle_epi8(tables.special_bytes, x)) & stops;
  std::size_t written = 0;
  if (kRaw && special == stops) {
    for (unsigned half = 0; half < 2; ++half) {
      const unsigned shift = 32 * half;
      const auto own = static_cast<std::uint32_t>(in_text >> shift);
      const __m256i half_bytes =
          kWhole ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + shift))
                 : _mm256_maskz_loadu_epi8(own, in + shift);
      written += put_pairs(tables, _mm512_cvtepu8_epi16(half_bytes),
                           static_cast<std::uint32_t>(special >> shift), kWhole, out + written);
    }
    return written;
  }
  for (unsigned group = 0; group < 4; ++group) {
    const unsigned shift = 16 * group;
    const auto own = static_cast<std::uint32_t>(in_text >> shift) & 0xFFFF;
    const __m128i group_bytes = kWhole
                                    ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + shift))
                                    : _mm_maskz_loadu_epi8(static_cast<__mmask16>(own), in + shift);
    written +=
        put_pieces(tables, _mm512_maskz_cvtepu8_epi32(0xFFFF, group_bytes),
                   static_cast<std::uint32_t>(stops >> shift) & 0xFFFF,
                   static_cast<std::uint32_t>(special >> shift) & 0xFFFF, kWhole, out + written);
  }
  return written;
}

template <bool kRaw>
TAB_AVX512_TARGET std::size_t escape_blocks(std::string_view text, const EscapeTable& table,
                                            char* out) {
  const Tables tables = load_tables(table);
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t written = 0;
  std::size_t i = 0;
  for (; n - i >= 64; i += 64)
    written += escape_block<kRaw, true>(tables, p + i, 64, out + written);
  if (i < n) written += escape_block<kRaw, false>(tables, p + i, n - i, out + written);
  return written;
}

}  // namespace

EscapeFunction avx512_escaper(bool raw_8bit) {
  return raw_8bit ? escape_blocks<true> : escape_blocks<false>;
}

std::size_t escape_text_avx512(std::string_view text, const EscapeTable& table, char* out) {
  return table.raw_8bit() ? escape_blocks<true>(text, table, out)
                          : escape_blocks<false>(text, table, out);
}

}  // namespace tab

#endif
