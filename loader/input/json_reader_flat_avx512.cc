// The AVX-512 finder of the JSON reader's string stops (see
// json_reader_flat.h). It is built for the AVX-512 target of common/simd.h
// whatever the build's own target, and find_json_string_stops runs it only
// where the processor has it.
#include "loader/input/json_reader_flat.h"

#if TAB_AVX512
#include <immintrin.h>

namespace tab {

namespace {

// The stops of the bytes of `x` that `here` holds.
TAB_AVX512_TARGET inline std::uint64_t block_stops(__mmask64 here, __m512i x) {
  return _mm512_mask_cmpeq_epi8_mask(here, x, _mm512_set1_epi8('"')) |
         _mm512_mask_cmpeq_epi8_mask(here, x, _mm512_set1_epi8('\\')) |
         _mm512_mask_cmplt_epu8_mask(here, x, _mm512_set1_epi8(' '));
}

}  // namespace

TAB_AVX512_TARGET void find_json_string_stops_avx512(std::string_view bytes, std::uint64_t* out) {
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  for (; n - i >= 64; i += 64) *out++ = block_stops(~0ULL, _mm512_loadu_si512(p + i));
  if (i < n) {
    const __mmask64 here = _bzhi_u64(~0ULL, static_cast<unsigned>(n - i));
    *out = block_stops(here, _mm512_maskz_loadu_epi8(here, p + i));
  }
}

}  // namespace tab
#endif
