#include "dumper/csv_writer.h"

#include <array>
#include <cstdint>

#include "common/byte_blocks.h"
#include "common/byte_scan.h"

namespace tab {

namespace {

bool needs_quotes(std::string_view v, char delimiter) {
  return find_first_of_four(v, delimiter, '"', '\r', '\n') != v.size() ||
         (!v.empty() && (v.front() == ' ' || v.back() == ' '));
}

// Writes `c` at `out`, doubled when it is a quote; returns the length.
inline std::size_t put_doubled(char c, char* out) {
  out[0] = c;
  out[1] = '"';
  return c == '"' ? 2 : 1;
}

}  // namespace

std::size_t double_quotes_bytewise(std::string_view v, char* out) {
  std::size_t written = 0;
  for (char c : v) written += put_doubled(c, out + written);
  return written;
}

long line_ends_bytewise(std::string_view v) {
  long ends = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    ends += v[i] == '\n' || (v[i] == '\r' && (i + 1 == v.size() || v[i + 1] != '\n'));
  }
  return ends;
}

namespace {

const auto kQuoteStops = [](const auto& x) { return x.equal('"'); };
const auto kPutDoubled = [](unsigned char c, char* at) {
  return put_doubled(static_cast<char>(c), at);
};

}  // namespace

std::size_t double_quotes(std::string_view v, char* out, LineEndCount& count) {
#if TAB_SSE2
  // Every CR, and every LF whose byte before is no CR, counted from the
  // blocks as rewrite_blocks looks at them, once each and in order; the
  // flags of Sse2Block are exact, so their bits may be counted, by a table
  // of the bits of a byte (the build's target may lack a popcount
  // instruction, and a branch for each line end costs more).
  static constexpr auto kBits = [] {
    std::array<std::uint8_t, 256> bits{};
    for (unsigned b = 1; b < 256; ++b) bits[b] = static_cast<std::uint8_t>((b & 1) + bits[b >> 1]);
    return bits;
  }();
  bool after_cr = count.after_cr;
  long ends = count.ends;
  const auto counting = [&](const Sse2Block& x) {
    const unsigned lfs = Sse2Block::mask(x.equal('\n'));
    const unsigned crs = Sse2Block::mask(x.equal('\r'));
    const unsigned here = crs | (lfs & ~(crs << 1 | (after_cr ? 1U : 0U)));
    ends += kBits[here & 0xFF] + kBits[here >> 8];
    after_cr = (crs >> 15) != 0;
    return kQuoteStops(x);
  };
  const std::size_t written = rewrite_blocks<Sse2Block>(v, out, counting, kPutDoubled);
  count.ends = ends;
#else
  const std::size_t written = rewrite_blocks<FastBlock>(v, out, kQuoteStops, kPutDoubled);
  count.ends += line_ends_bytewise(v) - (count.after_cr && v.starts_with('\n') ? 1 : 0);
#endif
  if (!v.empty()) count.after_cr = v.back() == '\r';
  return written;
}

void CsvWriter::start(const std::vector<FieldDef>& fields, const std::vector<std::string>&) {
  values_.start(fields);
  field_count_ = fields.size();
  // First in the output, also without a header line.
  if (style_.bom == ByteOrderMark::kFirst) out_.write("\xEF\xBB\xBF");
}

void CsvWriter::header_line() {
  next_ = 0;
  for (std::size_t i = 0; i < field_count_; ++i) cell(values_.column_name(i));
  end_record();
}

void CsvWriter::cell(std::string_view v) {
  if (style_.quoting == CsvQuoting::kWhereNeeded && !needs_quotes(v, style_.delimiter)) {
    return plain(v);
  }
  if (next_++ > 0) out_.put(style_.delimiter);
  out_.put('"');
  // A chunk at a time, so that the room it may need stays well below the
  // output buffer's size.
  LineEndCount line_ends;
  while (!v.empty()) {
    const std::string_view chunk = v.substr(0, kChunk);
    v.remove_prefix(chunk.size());
    out_.commit(double_quotes(chunk, out_.room(2 * kChunk + kCsvSlack), line_ends));
  }
  // Only a quoted value holds line ends.
  lines_ += line_ends.ends;
  out_.put('"');
}

}  // namespace tab
