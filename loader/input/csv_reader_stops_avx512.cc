// The AVX-512 finder of the CSV reader's stops (see csv_reader_stops.h). It
// is built for the AVX-512 target of common/simd.h whatever the build's own
// target, and find_csv_stops runs it only where the processor has it.
#include "loader/input/csv_reader_stops.h"

#if TAB_AVX512
#include <immintrin.h>

namespace tab {

TAB_AVX512_TARGET void find_csv_stops_avx512(std::string_view bytes, char delimiter,
                                             CsvStopBlock* out) {
  const __m512i quote = _mm512_set1_epi8('"'), cr = _mm512_set1_epi8('\r'),
                lf = _mm512_set1_epi8('\n'), delim = _mm512_set1_epi8(delimiter);
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  std::uint64_t lines = 0, odd = 0;
  for (std::size_t i = 0; i < n; i += 64) {
    const std::size_t left = n - i;
    // The bytes of the block, and those after each of them, in `bytes`.
    const __mmask64 here = left >= 64 ? ~0ULL : _bzhi_u64(~0ULL, static_cast<unsigned>(left));
    const __mmask64 after = left > 64 ? ~0ULL : _bzhi_u64(~0ULL, static_cast<unsigned>(left - 1));
    const __m512i x = _mm512_maskz_loadu_epi8(here, p + i);
    const __m512i next = _mm512_maskz_loadu_epi8(after, p + i + 1);
    const __mmask64 is_cr = _mm512_mask_cmpeq_epi8_mask(here, x, cr);
    const __mmask64 is_lf = _mm512_mask_cmpeq_epi8_mask(here, x, lf);
    const __mmask64 crlf = _mm512_mask_cmpeq_epi8_mask(is_cr & after, next, lf);
    const std::uint64_t line_ends = is_lf | (is_cr & ~crlf);
    const __mmask64 quotes = _mm512_mask_cmpeq_epi8_mask(here, x, quote);
    const __mmask64 quoted_next = _mm512_mask_cmpeq_epi8_mask(after, next, quote);
    // The parity of the block's quotes, turned where those before are odd.
    const std::uint64_t parity = (prefix_parity_avx512(quotes) ^ odd) & here;
    *out++ = {quotes & ~quoted_next, parity,
              is_cr | is_lf | _mm512_mask_cmpeq_epi8_mask(here, x, delim), line_ends, lines};
    lines += _mm_popcnt_u64(line_ends);
    odd = 0 - ((_mm_popcnt_u64(quotes) & 1) ^ (odd & 1));
  }
}

}  // namespace tab
#endif
