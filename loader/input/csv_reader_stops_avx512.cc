// The AVX-512 finder of the CSV reader's stops (see csv_reader_stops.h). It
// is built for the AVX-512 target of common/simd.h whatever the build's own
// target, and find_csv_stops runs it only where the processor has it.
#include "loader/input/csv_reader_stops.h"

#if TAB_AVX512
#include <immintrin.h>

namespace tab {

namespace {

struct StopVectors {
  __m512i quote, cr, lf, delimiter;
};

// The stops of the block at `p`: 64 bytes with the byte after them where
// kWhole, else the last `left` bytes (1 to 64), read under masks.
// `lines` and `odd` count the line ends before the block and tell whether
// the quotes before it are odd in number (~0) or not (0).
template <bool kWhole>
TAB_AVX512_TARGET inline CsvStopBlock block_stops(const char* p, std::size_t left,
                                                  const StopVectors& v, std::uint64_t& lines,
                                                  std::uint64_t& odd) {
  // The bytes of the block, and those after each of them, in the bytes.
  const __mmask64 here = kWhole ? ~0ULL : _bzhi_u64(~0ULL, static_cast<unsigned>(left));
  const __mmask64 after = kWhole ? ~0ULL : _bzhi_u64(~0ULL, static_cast<unsigned>(left - 1));
  const __m512i x = kWhole ? _mm512_loadu_si512(p) : _mm512_maskz_loadu_epi8(here, p);
  const __m512i next = kWhole ? _mm512_loadu_si512(p + 1) : _mm512_maskz_loadu_epi8(after, p + 1);
  const __mmask64 is_cr = _mm512_mask_cmpeq_epi8_mask(here, x, v.cr);
  const __mmask64 is_lf = _mm512_mask_cmpeq_epi8_mask(here, x, v.lf);
  const __mmask64 crlf = _mm512_mask_cmpeq_epi8_mask(is_cr & after, next, v.lf);
  const std::uint64_t line_ends = is_lf | (is_cr & ~crlf);
  const __mmask64 quotes = _mm512_mask_cmpeq_epi8_mask(here, x, v.quote);
  const __mmask64 quoted_next = _mm512_mask_cmpeq_epi8_mask(after, next, v.quote);
  // The parity of the block's quotes, turned where those before are odd.
  const std::uint64_t parity = (prefix_parity_avx512(quotes) ^ odd) & here;
  const CsvStopBlock block{quotes & ~quoted_next, parity,
                           is_cr | is_lf | _mm512_mask_cmpeq_epi8_mask(here, x, v.delimiter),
                           line_ends, lines};
  lines += _mm_popcnt_u64(line_ends);
  odd = 0 - ((_mm_popcnt_u64(quotes) & 1) ^ (odd & 1));
  return block;
}

}  // namespace

TAB_AVX512_TARGET void find_csv_stops_avx512(std::string_view bytes, char delimiter,
                                             CsvStopBlock* out) {
  const StopVectors v{_mm512_set1_epi8('"'), _mm512_set1_epi8('\r'), _mm512_set1_epi8('\n'),
                      _mm512_set1_epi8(delimiter)};
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  std::uint64_t lines = 0, odd = 0;
  std::size_t i = 0;
  // Blocks with the byte after them in `bytes` are read in place.
  for (; n - i > 64; i += 64) *out++ = block_stops<true>(p + i, 64, v, lines, odd);
  if (i < n) *out = block_stops<false>(p + i, n - i, v, lines, odd);
}

}  // namespace tab
#endif
