#include "dumper/csv_writer.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/byte_scan.h"

namespace tab {

namespace {

bool needs_quotes(std::string_view v) {
  return find_first_of_four(v, ',', '"', '\r', '\n') != v.size() ||
         (!v.empty() && (v.front() == ' ' || v.back() == ' '));
}

#if defined(__SSE2__)
// One block of 16 bytes of `in`, which has 32 to read, of which the first
// `bytes` are the value's: stored whole, and after each quote a second one
// and the rest of the block stored again.
inline std::size_t double_block(const char* in, std::size_t bytes, char* out) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), x);
  auto quotes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')))) &
                ((1U << bytes) - 1);
  std::size_t written = 0;
  std::size_t from = 0;
  while (quotes != 0) {
    const auto at = static_cast<std::size_t>(std::countr_zero(quotes));
    written += at + 1 - from;
    out[written++] = '"';
    from = at + 1;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + from)));
    quotes &= quotes - 1;
  }
  return written + bytes - from;
}
#endif

}  // namespace

std::size_t double_quotes_bytewise(std::string_view v, char* out) {
  std::size_t written = 0;
  for (char c : v) {
    out[written++] = c;
    if (c == '"') out[written++] = '"';
  }
  return written;
}

std::size_t double_quotes(std::string_view v, char* out) {
#if defined(__SSE2__)
  const char* p = v.data();
  const std::size_t n = v.size();
  std::size_t written = 0;
  std::size_t i = 0;
  for (; n - i >= 32; i += 16) written += double_block(p + i, 16, out + written);
  if (i < n) {
    char padded[48] = {};
    const std::size_t rest = n - i;
    std::memcpy(padded, p + i, rest);
    for (std::size_t j = 0; j < rest; j += 16) {
      written += double_block(padded + j, std::min<std::size_t>(16, rest - j), out + written);
    }
  }
  return written;
#else
  return double_quotes_bytewise(v, out);
#endif
}

void CsvWriter::start(const std::vector<FieldDef>& fields, const std::vector<std::string>&) {
  values_.start(fields);
  field_count_ = fields.size();
  // First in the output, also without a header line.
  if (bom_ == ByteOrderMark::kFirst) out_.write("\xEF\xBB\xBF");
}

void CsvWriter::header_line() {
  next_ = 0;
  for (std::size_t i = 0; i < field_count_; ++i) cell(values_.column_name(i));
  end_record();
}

void CsvWriter::cell(std::string_view v) {
  if (!needs_quotes(v)) return plain(v);
  if (next_++ > 0) out_.put(',');
  out_.put('"');
  // A chunk at a time, so that the room it may need stays well below the
  // output buffer's size.
  while (!v.empty()) {
    const std::string_view chunk = v.substr(0, kChunk);
    v.remove_prefix(chunk.size());
    out_.commit(double_quotes(chunk, out_.room(2 * kChunk + kCsvSlack)));
  }
  out_.put('"');
}

}  // namespace tab
