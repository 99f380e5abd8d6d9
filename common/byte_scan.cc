#include "common/byte_scan.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tab {

namespace {

template <typename IsStop>
std::size_t first_stop_bytewise(std::string_view bytes, IsStop is_stop) {
  std::size_t i = 0;
  while (i < bytes.size() && !is_stop(static_cast<unsigned char>(bytes[i]))) ++i;
  return i;
}

#if defined(__SSE2__)
// `block_stops` flags the stop bytes of 16 bytes as the bits of a mask.
template <typename BlockStops, typename IsStop>
std::size_t first_stop(std::string_view bytes, BlockStops block_stops, IsStop is_stop) {
  const std::size_t n = bytes.size();
  if (n < 16) return first_stop_bytewise(bytes, is_stop);
  const auto stops = [&](std::size_t at) {
    return static_cast<unsigned>(_mm_movemask_epi8(
        block_stops(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + at)))));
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

// The stop tests of single bytes.
auto one_of(char a, char b, char c) {
  return [=](unsigned char x) {
    return x == static_cast<unsigned char>(a) || x == static_cast<unsigned char>(b) ||
           x == static_cast<unsigned char>(c);
  };
}
auto one_of(char a, char b, char c, char d) {
  return [=](unsigned char x) { return one_of(a, b, c)(x) || x == static_cast<unsigned char>(d); };
}
auto control_or(char a, char b) {
  return [=](unsigned char x) {
    return x < 0x20 || x == static_cast<unsigned char>(a) || x == static_cast<unsigned char>(b);
  };
}

}  // namespace

std::size_t find_first_of_three_bytewise(std::string_view bytes, char a, char b, char c) {
  return first_stop_bytewise(bytes, one_of(a, b, c));
}

std::size_t find_first_of_four_bytewise(std::string_view bytes, char a, char b, char c, char d) {
  return first_stop_bytewise(bytes, one_of(a, b, c, d));
}

std::size_t find_control_or_bytewise(std::string_view bytes, char a, char b) {
  return first_stop_bytewise(bytes, control_or(a, b));
}

std::size_t find_first_of_three(std::string_view bytes, char a, char b, char c) {
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), vc = _mm_set1_epi8(c);
  return first_stop(
      bytes,
      [&](__m128i x) {
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)),
                            _mm_cmpeq_epi8(x, vc));
      },
      one_of(a, b, c));
#else
  return find_first_of_three_bytewise(bytes, a, b, c);
#endif
}

std::size_t find_first_of_four(std::string_view bytes, char a, char b, char c, char d) {
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), vc = _mm_set1_epi8(c),
                vd = _mm_set1_epi8(d);
  return first_stop(
      bytes,
      [&](__m128i x) {
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)),
                            _mm_or_si128(_mm_cmpeq_epi8(x, vc), _mm_cmpeq_epi8(x, vd)));
      },
      one_of(a, b, c, d));
#else
  return find_first_of_four_bytewise(bytes, a, b, c, d);
#endif
}

std::size_t find_control_or(std::string_view bytes, char a, char b) {
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), last_control = _mm_set1_epi8(0x1F);
  return first_stop(
      bytes,
      [&](__m128i x) {
        // Unsigned x <= 0x1F.
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(x, last_control), x);
        return _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)));
      },
      control_or(a, b));
#else
  return find_control_or_bytewise(bytes, a, b);
#endif
}

}  // namespace tab
