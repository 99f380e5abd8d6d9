#include "common/byte_scan.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tab {

std::size_t find_first_of_three_bytewise(std::string_view bytes, char a, char b, char c) {
  std::size_t i = 0;
  while (i < bytes.size() && bytes[i] != a && bytes[i] != b && bytes[i] != c) ++i;
  return i;
}

std::size_t find_first_of_three(std::string_view bytes, char a, char b, char c) {
#if defined(__SSE2__)
  const std::size_t n = bytes.size();
  if (n >= 16) {
    const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), vc = _mm_set1_epi8(c);
    const auto stops = [&](std::size_t at) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + at));
      const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)),
                                       _mm_cmpeq_epi8(x, vc));
      return static_cast<unsigned>(_mm_movemask_epi8(hit));
    };
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
      if (const unsigned mask = stops(i); mask != 0) {
        return i + static_cast<std::size_t>(std::countr_zero(mask));
      }
    }
    if (i == n) return n;
    // The last block ends with the bytes and overlaps bytes already found
    // to hold no stop byte.
    const unsigned mask = stops(n - 16);
    return mask != 0 ? n - 16 + static_cast<std::size_t>(std::countr_zero(mask)) : n;
  }
#endif
  return find_first_of_three_bytewise(bytes, a, b, c);
}

}  // namespace tab
