// The AVX-512 pass of the CSV pieces (see csv_writer.h and
// utf8_values_avx512.h). A CSV piece of the pass is at most three bytes
// long: a block whose pieces are all of two bytes or less (the doubled
// quote, the forms of two bytes, as all of ISO-8859-1) has them made in
// 16-bit lanes, any other in 32-bit lanes.
#include "dumper/csv_writer.h"

#if TAB_AVX512
#include "dumper/utf8_values_avx512.h"

namespace tab {

namespace {

// What the pass learns of the text as it goes.
struct CsvMarks {
  std::uint64_t needs_quotes = 0;  // any delimiter, quote, CR or LF
  bool undefined = false;
  long line_ends = 0;
  std::uint64_t after_cr = 0;  // 1: the byte before the block is a CR
};

struct Orders {
  __m512i pair, quad;
};

// The first two planes of the CSV pieces of `xo`, the block's bytes in an
// order: the bytes 0x80 to 0xFF their forms, the quote doubled, any other
// byte itself. Sets marks.undefined for a byte the set does not define.
struct CsvPlanes {
  __m512i b0, b1;
  __mmask64 high;
};

TAB_AVX512_TARGET inline CsvPlanes csv_planes(const avx512::HighForms& forms, __m512i xo,
                                              CsvMarks& marks) {
  const __mmask64 high = _mm512_movepi8_mask(xo);
  const __mmask64 quote = _mm512_cmpeq_epi8_mask(xo, _mm512_set1_epi8('"'));
  const __m512i f0 = avx512::form_plane(forms, 0, xo);
  marks.undefined |= (high & _mm512_testn_epi8_mask(f0, f0)) != 0;
  return {_mm512_mask_blend_epi8(high, xo, f0),
          _mm512_mask_blend_epi8(high, _mm512_maskz_mov_epi8(quote, xo),
                                 avx512::form_plane(forms, 1, xo)),
          high};
}

// One block of up to 64 bytes: a whole block is read with a plain load, the
// last, shorter one under a mask, never past the text; the stores are
// whole (see pack).
template <bool kWhole, bool kThreeByteForms>
TAB_AVX512_TARGET inline std::size_t quote_block(const avx512::HighForms& forms, Orders orders,
                                                 char delimiter, const char* in, std::size_t bytes,
                                                 CsvMarks& marks, char* out) {
  const std::uint64_t in_text = kWhole ? ~0ULL : _bzhi_u64(~0ULL, static_cast<unsigned>(bytes));
  const __m512i x = kWhole ? _mm512_loadu_si512(in) : _mm512_maskz_loadu_epi8(in_text, in);
  // The bytes past the text are zero: none of these.
  const std::uint64_t quotes = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8('"'));
  const std::uint64_t crs = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8('\r'));
  const std::uint64_t lfs = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8('\n'));
  marks.needs_quotes |= quotes | crs | lfs | _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(delimiter));
  // Every CR, and every LF whose byte before is no CR.
  marks.line_ends += _mm_popcnt_u64(crs | (lfs & ~(crs << 1 | marks.after_cr)));
  marks.after_cr = crs >> 63;
  // Every block has its pieces made: a branch on whether it holds a byte
  // to convert or double costs more than it saves on the texts of a dump.
  // Pieces of two bytes (the forms of two bytes, the doubled quote) in
  // 16-bit lanes; where a form of three bytes is among them, all in 32-bit
  // lanes.
  const __mmask64 high = _mm512_movepi8_mask(x);
  const __m512i f2 = avx512::form_plane(forms, 2, x);
  std::size_t written = 0;
  if (!kThreeByteForms || (_mm512_test_epi8_mask(f2, f2) & high) == 0) {
    const __m512i xo = _mm512_maskz_permutexvar_epi8(~0ULL, orders.pair, x);
    const CsvPlanes p = csv_planes(forms, xo, marks);
    const avx512::PairLanes lanes = avx512::pair_lanes(p.b0, p.b1);
    for (unsigned r = 0; r < 2; ++r) {
      if (!kWhole && (in_text >> 32 * r & 0xFFFFFFFF) == 0) break;
      written += avx512::pack(lanes.r[r], avx512::lane_firsts(in_text, 32 * r, 32), out + written);
    }
    return written;
  }
  const __m512i xo = _mm512_maskz_permutexvar_epi8(~0ULL, orders.quad, x);
  const CsvPlanes p = csv_planes(forms, xo, marks);
  const avx512::QuadLanes lanes = avx512::quad_lanes(
      p.b0, p.b1, _mm512_maskz_mov_epi8(p.high, avx512::form_plane(forms, 2, xo)),
      _mm512_setzero_si512());
  for (unsigned j = 0; j < 4; ++j) {
    if (!kWhole && (in_text >> 16 * j & 0xFFFF) == 0) break;
    written += avx512::pack(lanes.r[j], avx512::lane_firsts(in_text, 16 * j, 16), out + written);
  }
  return written;
}

template <bool kThreeByteForms>
TAB_AVX512_TARGET CsvRun quote_blocks(std::string_view text, const Utf8Pieces& pieces,
                                      char delimiter, char* out) {
  const avx512::HighForms forms = avx512::load_high_forms(pieces);
  const Orders orders{avx512::pair_order(), avx512::quad_order()};
  CsvMarks marks;
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t written = 0;
  std::size_t i = 0;
  for (; n - i >= 64; i += 64) {
    written += quote_block<true, kThreeByteForms>(forms, orders, delimiter, p + i, 64, marks,
                                                  out + written);
  }
  if (i < n) {
    written += quote_block<false, kThreeByteForms>(forms, orders, delimiter, p + i, n - i, marks,
                                                   out + written);
  }
  return {{written, marks.undefined}, marks.needs_quotes != 0, marks.line_ends};
}

}  // namespace

CsvRun quote_pieces_avx512(std::string_view text, const Utf8Pieces& pieces, char delimiter,
                           char* out) {
  return pieces.three_byte_forms ? quote_blocks<true>(text, pieces, delimiter, out)
                                 : quote_blocks<false>(text, pieces, delimiter, out);
}

}  // namespace tab

#endif
