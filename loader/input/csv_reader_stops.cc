#include "loader/input/csv_reader_stops.h"

#include <bit>
#include <cstring>

namespace tab {

namespace {

constexpr std::size_t kBlockBytes = 64;

#if TAB_SSE2
// The stops of 16 bytes at `p`, of which the 17th byte may be read too
// (for the LF after a CR), in the low bits.
struct Sse2Stops {
  unsigned quotes, quote_run_ends, ends, lines;
};

// A block's stops, and its quotes, of which the block keeps the parity.
struct Sse2Block64 {
  CsvStopBlock stops;
  std::uint64_t quotes = 0;
};

inline Sse2Stops sse2_stops(const char* p, __m128i quote, __m128i cr, __m128i lf,
                            __m128i delimiter) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
  const __m128i is_cr = _mm_cmpeq_epi8(x, cr);
  const __m128i is_lf = _mm_cmpeq_epi8(x, lf);
  const __m128i crlf = _mm_and_si128(is_cr, _mm_cmpeq_epi8(next, lf));
  const auto mask = [](__m128i m) { return static_cast<unsigned>(_mm_movemask_epi8(m)); };
  const __m128i is_quote = _mm_cmpeq_epi8(x, quote);
  return {mask(is_quote), mask(_mm_andnot_si128(_mm_cmpeq_epi8(next, quote), is_quote)),
          mask(_mm_or_si128(_mm_or_si128(is_cr, is_lf), _mm_cmpeq_epi8(x, delimiter))),
          mask(_mm_or_si128(is_lf, _mm_andnot_si128(crlf, is_cr)))};
}

// A block of 64 bytes at `p`, with the byte after it readable.
inline Sse2Block64 sse2_block(const char* p, __m128i quote, __m128i cr, __m128i lf,
                              __m128i delimiter) {
  Sse2Block64 b;
  for (unsigned k = 0; k < 4; ++k) {
    const Sse2Stops s = sse2_stops(p + 16 * k, quote, cr, lf, delimiter);
    b.quotes |= std::uint64_t{s.quotes} << 16 * k;
    b.stops.quote_run_ends |= std::uint64_t{s.quote_run_ends} << 16 * k;
    b.stops.ends |= std::uint64_t{s.ends} << 16 * k;
    b.stops.lines |= std::uint64_t{s.lines} << 16 * k;
  }
  return b;
}

// Blocks whose byte after them is in `bytes` are read in place; the last
// block from a copy padded with zero bytes, which are no stops (the
// delimiter is never a zero byte), and whose bits past the bytes are
// cleared.
void find_csv_stops_sse2(std::string_view bytes, char delimiter, CsvStopBlock* out) {
  const __m128i quote = _mm_set1_epi8('"'), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'),
                delim = _mm_set1_epi8(delimiter);
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  std::uint64_t lines = 0, odd = 0;
  const auto put = [&](const Sse2Block64& b) {
    *out = b.stops;
    out->lines_before = lines;
    lines += count_bits(out->lines);
    out->quote_parity = prefix_parity(b.quotes) ^ odd;
    odd = 0 - (out->quote_parity >> 63);
    ++out;
  };
  for (; n - i > kBlockBytes; i += kBlockBytes) put(sse2_block(p + i, quote, cr, lf, delim));
  if (i == n) return;
  char padded[kBlockBytes + 16] = {};
  std::memcpy(padded, p + i, n - i);
  CsvStopBlock* const last = out;
  put(sse2_block(padded, quote, cr, lf, delim));
  if (n - i < kBlockBytes) {
    const std::uint64_t in_bytes = (std::uint64_t{1} << (n - i)) - 1;
    last->quote_run_ends &= in_bytes;
    last->quote_parity &= in_bytes;
    last->ends &= in_bytes;
    last->lines &= in_bytes;
  }
}
#endif

}  // namespace

void find_csv_stops_bytewise(std::string_view bytes, char delimiter, CsvStopBlock* out) {
  std::uint64_t lines = 0;
  bool odd = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % kBlockBytes == 0) out[i / kBlockBytes] = {.lines_before = lines};
    CsvStopBlock& b = out[i / kBlockBytes];
    const std::uint64_t bit = std::uint64_t{1} << i % kBlockBytes;
    const char c = bytes[i];
    if (c == '"') {
      odd = !odd;
      if (i + 1 == bytes.size() || bytes[i + 1] != '"') b.quote_run_ends |= bit;
    }
    if (odd) b.quote_parity |= bit;
    if (c == delimiter || c == '\r' || c == '\n') b.ends |= bit;
    const bool lf_next = i + 1 < bytes.size() && bytes[i + 1] == '\n';
    if (c == '\n' || (c == '\r' && !lf_next)) {
      b.lines |= bit;
      ++lines;
    }
  }
}

void find_csv_stops(std::string_view bytes, char delimiter, CsvStopBlock* out) {
#if TAB_AVX512
  if (processor_runs_avx512()) return find_csv_stops_avx512(bytes, delimiter, out);
#endif
#if TAB_SSE2
  find_csv_stops_sse2(bytes, delimiter, out);
#else
  find_csv_stops_bytewise(bytes, delimiter, out);
#endif
}

const std::vector<NamedCsvStopFinder>& fast_csv_stop_finders() {
  static const std::vector<NamedCsvStopFinder> finders = [] {
    std::vector<NamedCsvStopFinder> all;
#if TAB_SSE2
    all.push_back({"sse2", find_csv_stops_sse2});
#endif
#if TAB_AVX512
    if (processor_runs_avx512()) all.push_back({"avx512", find_csv_stops_avx512});
#endif
    return all;
  }();
  return finders;
}

}  // namespace tab
