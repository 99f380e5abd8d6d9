#include "dumper/csv_writer.h"

#include <array>
#include <cstdint>
#include <cstring>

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

// The number of bits set in every byte: the build's target may lack a
// popcount instruction.
constexpr auto kBits = [] {
  std::array<std::uint8_t, 256> bits{};
  for (unsigned b = 1; b < 256; ++b) bits[b] = static_cast<std::uint8_t>((b & 1) + bits[b >> 1]);
  return bits;
}();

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

void add_line_ends(std::string_view text, LineEndCount& count) {
  if (text.empty()) return;
  // Every LF and every CR, less the CRs that an LF follows: one LF follows
  // the CR that ended the piece before.
  long ends = count.ends - (count.after_cr && text[0] == '\n' ? 1 : 0);
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
#if TAB_SSE2
  // 16 bytes a step, and the 16 after the first of them for the CRs that
  // an LF follows, into byte counters that each step adds 0 or 1 to, summed
  // before they can overflow.
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  while (i + 17 <= n) {
    __m128i counters = _mm_setzero_si128();
    for (int step = 0; step < 255 && i + 17 <= n; ++step, i += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
      const __m128i crs = _mm_cmpeq_epi8(x, cr);
      const __m128i ends_here =
          _mm_or_si128(_mm_cmpeq_epi8(x, lf), _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), crs));
      counters = _mm_sub_epi8(counters, ends_here);
    }
    const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
    ends += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums));
  }
#endif
  for (; i < n; ++i) {
    ends += p[i] == '\n' || (p[i] == '\r' && (i + 1 == n || p[i + 1] != '\n'));
  }
  count.ends = ends;
  count.after_cr = p[n - 1] == '\r';
}

std::unique_ptr<Utf8Pieces> make_csv_pieces(const Charset::Utf8Forms* forms) {
  return make_utf8_pieces(forms, [](int b, std::array<char, 8>& piece) {
    return put_doubled(static_cast<char>(b), piece.data());
  });
}

namespace {

bool holds_quote_mark(char c, char delimiter) {
  return c == delimiter || c == '"' || c == '\r' || c == '\n';
}

inline std::size_t put_piece(const Utf8Pieces& pieces, unsigned char b, char* out,
                             bool& undefined) {
  std::memcpy(out, pieces.bytes[b].data(), 8);
  undefined |= pieces.length[b] == 0;
  return pieces.length[b];
}

template <typename Block>
CsvRun quote_blocks(std::string_view text, const Utf8Pieces& pieces, char delimiter, char* out) {
  typename Block::Flags marks{}, line_ends{};
  bool undefined = false;
  // The bytes after the text in its last block are zero, which is no
  // delimiter.
  const std::size_t written = rewrite_blocks<Block>(
      text, out,
      [&](const Block& x) {
        const auto quotes = x.equal('"');
        line_ends = line_ends | x.equal('\r') | x.equal('\n');
        marks = marks | quotes | x.equal(delimiter);
        return quotes | x.high();
      },
      [&](unsigned char b, char* at) { return put_piece(pieces, b, at, undefined); });
  // The pieces of the bytes other than CR and LF hold neither.
  LineEndCount count;
  if (Block::mask(line_ends) != 0) add_line_ends(std::string_view(out, written), count);
  return {{written, undefined}, Block::mask(marks | line_ends) != 0, count.ends};
}

}  // namespace

CsvRun quote_pieces_bytewise(std::string_view text, const Utf8Pieces& pieces, char delimiter,
                             char* out) {
  CsvRun r;
  for (char c : text) {
    r.run.written +=
        put_piece(pieces, static_cast<unsigned char>(c), out + r.run.written, r.run.undefined);
    r.needs_quotes |= holds_quote_mark(c, delimiter);
  }
  r.line_ends = line_ends_bytewise(text);
  return r;
}

CsvRun quote_pieces(std::string_view text, const Utf8Pieces& pieces, char delimiter, char* out) {
#if TAB_AVX512
  if (processor_runs_avx512() && !pieces.four_byte_forms) {
    return quote_pieces_avx512(text, pieces, delimiter, out);
  }
#endif
  return quote_blocks<FastBlock>(text, pieces, delimiter, out);
}

const std::vector<NamedQuoter>& fast_quoters() {
  static const std::vector<NamedQuoter> quoters = [] {
    std::vector<NamedQuoter> all = {{"words", quote_blocks<WordBlock>}};
#if TAB_SSE2
    all.push_back({"sse2", quote_blocks<Sse2Block>});
#endif
#if TAB_AVX512
    if (processor_runs_avx512()) all.push_back({"avx512", quote_pieces_avx512});
#endif
    return all;
  }();
  return quoters;
}

void CsvWriter::start(const std::vector<FieldDef>& fields, const std::vector<std::string>&) {
  values_.start(fields);
  pieces_ = make_csv_pieces(values_.utf8_forms());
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

namespace tab {

void CsvWriter::text(std::string_view text) {
  // The delimiter, a quote, the pieces and a quote, written in place and
  // kept only once the text has converted; without quotes the pieces move
  // back by one. A text whose pieces may not fit the output's room goes by
  // convert and the chunks of cell().
  const std::size_t room = 3 + kCsvRoomPerByte * text.size() + kPieceSlack;
  if (pieces_ == nullptr || room > Output::kMaxRoom) return cell(values_.convert(next_, text));
  char* at = out_.room(room);
  const CsvRun r = quote_pieces(text, *pieces_, style_.delimiter, at + (next_ > 0 ? 2 : 1));
  // A byte the set does not define: convert names it.
  if (r.run.undefined) return cell(values_.convert(next_, text));
  const std::size_t used = delimit(at);
  const std::string_view v(at + used + 1, r.run.written);
  // The forms of the bytes 0x80 to 0xFF hold no space.
  const bool quoted = style_.quoting == CsvQuoting::kAllTexts || r.needs_quotes ||
                      (!v.empty() && (v.front() == ' ' || v.back() == ' '));
  if (!quoted) {
    if (makes_blank_line(field_count_, v)) {
      std::memcpy(at + used, kEmptyQuoted.data(), kEmptyQuoted.size());
      return out_.commit(used + kEmptyQuoted.size());
    }
    std::memmove(at + used, v.data(), v.size());
    return out_.commit(used + v.size());
  }
  at[used] = '"';
  at[used + 1 + v.size()] = '"';
  lines_ += r.line_ends;  // only a quoted value holds line ends
  out_.commit(used + v.size() + 2);
}

}  // namespace tab
