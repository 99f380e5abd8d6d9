#include "loader/input/line_scan.h"

#if TAB_AVX512
#include <immintrin.h>

#include <bit>
#include <cstdint>

namespace tab {

namespace {

// The first `n` bits, n from 0 to 64.
TAB_AVX512_TARGET inline std::uint64_t first_bits(std::size_t n) {
  return _bzhi_u64(~0ULL, static_cast<unsigned>(n < 64 ? n : 64));
}

// The bytes from `from` up to `end`, at most 64, as a block; zero past `end`.
TAB_AVX512_TARGET inline __m512i load_up_to(const char* from, const char* end) {
  return _mm512_maskz_loadu_epi8(first_bits(static_cast<std::size_t>(end - from)), from);
}

}  // namespace

// The input is looked at in blocks of 64 bytes at a constant stride, each
// stored whole where the bytes of the value being read go, so that plain
// bytes are copied without being looked at one by one. At each byte that
// needs handling (a stop) the bytes before it are counted in, and after it
// the rest of the input is stored again at the new end of the value; the
// stops of a block are all known from its one scan, so no load waits for
// the handling of the stop before it. `pos` is the first byte not taken,
// `written` where the next byte of the value goes.
TAB_AVX512_TARGET const char* scan_line_avx512(const char* p, const char* end, bool& quoting,
                                               LineValues& values, bool& doubled_quote) {
  const __m512i quote = _mm512_set1_epi8(kQuote);
  const __m512i escape = _mm512_set1_epi8(kEscape);
  const __m512i comma = _mm512_set1_epi8(kSeparator);
  const __m512i lf = _mm512_set1_epi8('\n');
  const __m512i cr = _mm512_set1_epi8('\r');
  std::size_t written = values.size();
  const char* pos = p;
  for (const char* block = p; block < end; block += 64) {
    char* const out = values.room_at(written);
    const std::size_t left = static_cast<std::size_t>(end - block);
    const std::uint64_t in_input = first_bits(left);
    const __m512i x = _mm512_maskz_loadu_epi8(in_input, block);
    const std::uint64_t commas = _mm512_cmpeq_epi8_mask(x, comma);
    const std::uint64_t special =
        _mm512_cmpeq_epi8_mask(x, quote) | _mm512_cmpeq_epi8_mask(x, escape) |
        ((_mm512_cmpeq_epi8_mask(x, lf) | _mm512_cmpeq_epi8_mask(x, cr) |
          _mm512_testn_epi8_mask(x, x)) &
         in_input);
    // The bytes of an escape begun in the block before are taken.
    std::uint64_t stops =
        (special | (quoting ? 0 : commas)) & ~first_bits(static_cast<std::size_t>(pos - block));
    _mm512_storeu_si512(out + written, load_up_to(pos, end));
    while (stops != 0) {
      const auto at = static_cast<std::size_t>(std::countr_zero(stops));
      const char* const s = block + at;
      written += static_cast<std::size_t>(s - pos);
      pos = s;
      const char c = *s;
      if (c == kQuote) {
        if (quoting) {
          // The byte after a quote that ends quoting tells a doubled quote.
          if (s + 1 == end) break;
          if (s[1] == kQuote) doubled_quote = true;
        }
        quoting = !quoting;
        ++pos;
        // A comma is a stop only outside quotes.
        stops = (special | (quoting ? 0 : commas)) & (~1ULL << at);
      } else if (c == kSeparator) {
        written = values.end_value(written);
        ++pos;
        stops &= stops - 1;
      } else if (c == '\0') {
        // The byte is in place already.
        values.note_zero(written);
        ++written;
        ++pos;
        stops &= stops - 1;
        continue;
      } else if (c == kEscape) {
        const BufferedEscape e =
            buffered_escape(std::string_view(s + 1, static_cast<std::size_t>(end - s - 1)));
        if (e.kind != BufferedEscape::kByte) break;
        if (e.byte == '\0') values.note_zero(written);
        out[written++] = e.byte;
        pos = s + 1 + e.length;
        stops &= ~first_bits(static_cast<std::size_t>(pos - block));
      } else {
        break;  // a line end
      }
      _mm512_storeu_si512(out + written, load_up_to(pos, end));
    }
    if (stops != 0) break;
    const char* const block_end = left < 64 ? end : block + 64;
    if (pos < block_end) {
      written += static_cast<std::size_t>(block_end - pos);
      pos = block_end;
    }
    written = values.cap(written);
  }
  values.set_size(written);
  return pos;
}

}  // namespace tab

#endif
