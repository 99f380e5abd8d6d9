#include "loader/plain_run.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "format/value_text.h"

namespace tab {

std::size_t plain_run_bytewise(std::string_view bytes, bool quoting) {
  std::size_t i = 0;
  while (i < bytes.size() && !ends_run(bytes[i], quoting)) ++i;
  return i;
}

#if defined(__SSE2__)

namespace {

// The bytes of one 16-byte block that end a run, as a vector of 0xFF.
class StopBytes {
 public:
  // While quoting, a comma is plain: the fifth compare tests LF again.
  explicit StopBytes(bool quoting)
      : lf_(_mm_set1_epi8('\n')),
        cr_(_mm_set1_epi8('\r')),
        quote_(_mm_set1_epi8(kQuote)),
        escape_(_mm_set1_epi8(kEscape)),
        comma_(_mm_set1_epi8(quoting ? '\n' : kSeparator)) {}

  // A bit for every byte of the 16 at `at` that ends a run.
  unsigned mask(const char* at) const {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i line_end = _mm_or_si128(_mm_cmpeq_epi8(x, lf_), _mm_cmpeq_epi8(x, cr_));
    const __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(x, quote_), _mm_cmpeq_epi8(x, escape_));
    const __m128i stop = _mm_or_si128(_mm_or_si128(line_end, marks), _mm_cmpeq_epi8(x, comma_));
    return static_cast<unsigned>(_mm_movemask_epi8(stop));
  }

 private:
  __m128i lf_, cr_, quote_, escape_, comma_;
};

}  // namespace

std::size_t plain_run(std::string_view bytes, bool quoting) {
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  if (n < 16) return plain_run_bytewise(bytes, quoting);
  const StopBytes stops(quoting);
  // Most runs end within their first block.
  if (const unsigned first = stops.mask(p); first != 0) {
    return static_cast<std::size_t>(std::countr_zero(first));
  }
  std::size_t i = 16;
  for (; i + 32 <= n; i += 32) {
    const unsigned mask = stops.mask(p + i) | stops.mask(p + i + 16) << 16;
    if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(mask));
  }
  if (i + 16 <= n) {
    if (const unsigned mask = stops.mask(p + i); mask != 0) {
      return i + static_cast<std::size_t>(std::countr_zero(mask));
    }
    i += 16;
  }
  if (i == n) return n;
  // The last block ends at the end of the bytes and overlaps bytes already
  // found plain, so its first stop is the first stop of the tail.
  const std::size_t last = n - 16;
  const unsigned mask = stops.mask(p + last);
  return mask != 0 ? last + static_cast<std::size_t>(std::countr_zero(mask)) : n;
}

#else

std::size_t plain_run(std::string_view bytes, bool quoting) {
  return plain_run_bytewise(bytes, quoting);
}

#endif

}  // namespace tab
