#include "loader/input/line_scan.h"

#if TAB_AVX512
#include <immintrin.h>

#include <bit>
#include <cstdint>

#include "common/byte_blocks.h"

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

// The escaped bytes of a block that begins outside an escape, of its
// backslashes `b`: in each run of backslashes every second one (the first
// begins an escape), and the byte after a run of an odd number. A run that
// reaches the last byte of the block is not seen whole: its bytes are not
// to be trusted.
TAB_AVX512_TARGET inline std::uint64_t escaped_bytes(std::uint64_t b) {
  constexpr std::uint64_t kEven = 0x5555555555555555ULL;
  const std::uint64_t starts = b & ~(b << 1);
  // Adding a run's first bit clears the run and carries to the byte after.
  const std::uint64_t even_carries = b + (starts & kEven);
  const std::uint64_t odd_carries = b + (starts & ~kEven);
  const std::uint64_t runs_from_odd = b & even_carries;
  const std::uint64_t runs_from_even = b & ~runs_from_odd;
  const std::uint64_t in_runs = (runs_from_even & ~kEven) | (runs_from_odd & kEven);
  const std::uint64_t after_runs = ((even_carries & ~b) & ~kEven) | ((odd_carries & ~b) & kEven);
  return in_runs | after_runs;
}

// The bytes from `first` to `last`.
TAB_AVX512_TARGET inline __mmask64 in_range(__m512i x, char first, char last) {
  return _mm512_cmple_epu8_mask(_mm512_sub_epi8(x, _mm512_set1_epi8(first)),
                                _mm512_set1_epi8(static_cast<char>(last - first)));
}

// How a block decoded ended.
enum class BlockEnd {
  kWhole,     // every byte up to the end of the block or of the input taken
  kCut,       // ended before an escape that the block cuts: go on after it
  kStop,      // ended at a byte the caller handles (or the end of the input)
  kNotTaken,  // not taken: a value it ends would be dropped or cut, or one passes its limit
};

struct Decoded {
  std::size_t taken;
  BlockEnd end;
};

// What decode_block carries from block to block, in locals that no store
// into the line's buffer may change. The values it ends are noted in
// `ends` and handed to LineValues (end_value) after a batch of blocks, so
// that the loop over the blocks calls nothing.
struct BlockState {
  static constexpr std::size_t kBatch = 32;     // blocks
  static constexpr std::size_t kMaxEnds = 256;  // noted before a batch ends
  explicit BlockState(LineValues& v, bool quoting_now) : values(v), quoting(quoting_now) {
    reload();
  }
  // From `values`, after it changed.
  void reload() {
    written = values.size();
    value_start = values.value_start();
    ends_left = values.limit() >= 64 ? values.ends_left() : 0;
    value_room = values.limit() >= 64 ? values.limit() - 64 : 0;
  }
  // Room for a batch of blocks.
  void start_batch() { out = values.room_at(written, kBatch * 64); }
  // Hands the values ended and the bytes written to `values`.
  void end_batch() {
    for (std::size_t i = 0; i < ends_noted; ++i) values.end_value(ends[i]);
    ends_noted = 0;
    values.set_size(written);
  }

  LineValues& values;
  bool quoting;
  bool doubled_quote = false;
  std::size_t written = 0;
  char* out = nullptr;
  std::size_t value_start = 0;
  std::size_t ends_left = 0;   // values that may end in a block
  std::size_t value_room = 0;  // the bytes of the value being read before a block
  std::size_t ends_noted = 0;
  std::size_t ends[kMaxEnds + 64];
};

// Takes the first `taken` bytes of the block at `p`, decoded in `v`: the
// `kept` bytes are the value bytes, each of the `separators` ends a value,
// `ending` are the quotes that end quoting, `quoting_after` the state after
// each byte, `all_quotes` every quote byte of the block. Not taken
// (kNotTaken) when the values it ends do not all fit.
TAB_AVX512_TARGET inline __attribute__((always_inline)) Decoded take_block(
    const char* p, __m512i v, std::uint64_t kept, std::uint64_t separators, std::uint64_t ending,
    std::uint64_t quoting_after, std::uint64_t all_quotes, std::size_t taken, BlockEnd how,
    BlockState& st) {
  const auto ends = static_cast<std::size_t>(std::popcount(separators));
  if (st.written - st.value_start > st.value_room || ends > st.ends_left) {
    return {0, BlockEnd::kNotTaken};
  }
  // The byte after a quote that ends quoting tells a doubled quote; for the
  // block's last byte it is the first of the next block.
  if ((ending << 1 & all_quotes) != 0 || (taken == 64 && (ending >> 63) != 0 && p[64] == kQuote)) {
    st.doubled_quote = true;
  }
  _mm512_storeu_si512(st.out + st.written, _mm512_maskz_compress_epi8(kept, v));
  if (separators != 0) {
    for (std::uint64_t rest = separators; rest != 0; rest &= rest - 1) {
      const auto at = static_cast<std::size_t>(std::countr_zero(rest));
      st.value_start = st.written + static_cast<std::size_t>(std::popcount(kept & first_bits(at)));
      st.ends[st.ends_noted++] = st.value_start;
    }
    st.ends_left -= ends;
  }
  st.written += static_cast<std::size_t>(std::popcount(kept));
  if (taken > 0) st.quoting = (quoting_after >> (taken - 1) & 1) != 0;
  return {taken, how};
}

// Decodes the block at `p` (up to 64 bytes before `end`) at once, as the
// stop-by-stop loop below would: the escapes decoded in place, the bytes
// that are not a value's (backslashes, the rest of a numeric escape,
// quotes, commas outside quotes) compressed out, and each comma outside
// quotes ending a value. It takes the block up to the first byte that
// needs more: a line end, a continuation, an escape that is not valid or
// gives a zero byte, a zero byte, a quote that ends quoting as the last
// byte of the input, or an escape the block cuts.
// kFull: more than 66 bytes are left before `end` (the block and the two
// bytes after it load whole).
template <bool kFull>
TAB_AVX512_TARGET inline __attribute__((always_inline)) Decoded decode_block(const char* p,
                                                                             const char* end,
                                                                             BlockState& st) {
  const std::size_t left = kFull ? 67 : static_cast<std::size_t>(end - p);
  const std::size_t top = kFull || left > 64 ? 64 : left;
  const std::uint64_t in_input = kFull ? ~0ULL : first_bits(top);
  const __m512i x = kFull ? _mm512_loadu_si512(p) : _mm512_maskz_loadu_epi8(in_input, p);
  const std::uint64_t b = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(kEscape));
  const std::uint64_t all_quotes = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(kQuote));
  const std::uint64_t all_commas = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(kSeparator));
  const std::uint64_t line_ends = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8('\n')) |
                                  _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8('\r'));
  // The whole block's bytes, also those an escape cut at its end hides.
  std::size_t cut = top;
  if (b >> (top - 1) & 1) cut = top - static_cast<std::size_t>(std::countl_one(b << (64 - top)));
  if (cut == 0) return {0, BlockEnd::kNotTaken};  // all backslashes
  // Most backslashes stand alone: each escapes the byte after it.
  const std::uint64_t e = ((b & b << 1) == 0 ? b << 1 : escaped_bytes(b)) & first_bits(cut);
  const std::uint64_t escape_starts = b & ~e & first_bits(cut);
  const std::uint64_t hex_leads = e & _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8('x'));
  const std::uint64_t octal_leads = e & in_range(x, '0', '9');
  const std::uint64_t numeric = hex_leads | octal_leads;
  __m512i v = _mm512_mask_mov_epi8(x, e & _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8('n')),
                                   _mm512_set1_epi8('\n'));
  v = _mm512_mask_mov_epi8(v, e & _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8('r')),
                           _mm512_set1_epi8('\r'));
  // What the caller handles, at the byte or at the backslash of its escape.
  std::uint64_t stops = 0;
  // Octal escapes (the dumper's for bytes it does not write as they are)
  // are decoded at every byte at once, from the block and the two after it.
  {
    const __m512i x1 = kFull ? _mm512_loadu_si512(p + 1) : load_up_to(p + 1, end);
    // (p + 1 <= end: the block holds a byte.)
    const __m512i x2 =
        kFull ? _mm512_loadu_si512(p + 2) : load_up_to(p + 2 < end ? p + 2 : end, end);
    const __m512i zero_digit = _mm512_set1_epi8('0');
    const __m512i d0 = _mm512_sub_epi8(x, zero_digit);
    const __m512i d1 = _mm512_sub_epi8(x1, zero_digit);
    const __m512i d2 = _mm512_sub_epi8(x2, zero_digit);
    const std::uint64_t octal = _mm512_cmple_epu8_mask(d0, _mm512_set1_epi8(3)) &
                                _mm512_cmple_epu8_mask(d1, _mm512_set1_epi8(7)) &
                                _mm512_cmple_epu8_mask(d2, _mm512_set1_epi8(7));
    // 64 d0 + 8 d1 + d2 by shifts of 16-bit lanes; each mask keeps a
    // byte's own bits.
    const __m512i value = _mm512_ternarylogic_epi64(
        _mm512_and_si512(_mm512_slli_epi16(d0, 6), _mm512_set1_epi8('\xC0')),
        _mm512_and_si512(_mm512_slli_epi16(d1, 3), _mm512_set1_epi8(0x38)),
        _mm512_and_si512(d2, _mm512_set1_epi8(0x07)), 0xFE);
    v = _mm512_mask_mov_epi8(v, octal_leads & octal, value);
    stops |= (octal_leads & ~octal) >> 1;
  }
  // Hexadecimal escapes are rare: decoded one by one.
  for (std::uint64_t rest = hex_leads; rest != 0; rest &= rest - 1) {
    const auto at = static_cast<std::size_t>(std::countr_zero(rest));
    if (at + 2 >= top) break;
    const auto byte = numeric_escape_byte(p[at], p[at + 1], p[at + 2]);
    if (!byte) {
      stops |= 1ULL << (at - 1);
      break;
    }
    v = _mm512_mask_set1_epi8(v, 1ULL << at, static_cast<char>(*byte));
  }
  // A numeric escape whose digits go past the block is cut before it.
  if (const std::uint64_t over = numeric & ~first_bits(top - 2 > 64 ? 0 : top - 2)) {
    const auto at = static_cast<std::size_t>(std::countr_zero(over)) - 1;
    if (at < cut) cut = at;
  }
  const std::uint64_t zeros = _mm512_testn_epi8_mask(v, v) & in_input;
  stops |= ((line_ends | zeros) & ~e) | (((line_ends | zeros) & e) >> 1);
  // Quotes that end quoting: a quote at the state before it.
  const std::uint64_t quotes = all_quotes & ~e & first_bits(cut);
  const std::uint64_t quoting_after = prefix_parity_avx512(quotes) ^ (st.quoting ? ~0ULL : 0);
  const std::uint64_t ending = quotes & ~quoting_after;
  if (left <= 64) stops |= ending & (1ULL << (left - 1));
  stops &= first_bits(cut);
  const std::uint64_t commas = all_commas & ~e;
  const std::uint64_t numeric_rest = ((numeric << 1) | (numeric << 2));
  // Most blocks are taken whole: a branch, not a dependency on where the
  // block ends, so that the decoding of the next block need not wait.
  if (kFull && stops == 0 && cut == 64) [[likely]] {
    const std::uint64_t separators = commas & ~quoting_after;
    const std::uint64_t kept = ~(escape_starts | numeric_rest | quotes | separators);
    return take_block(p, v, kept, separators, ending, quoting_after, all_quotes, 64,
                      BlockEnd::kWhole, st);
  }
  BlockEnd how = cut < top ? (left > 64 ? BlockEnd::kCut : BlockEnd::kStop) : BlockEnd::kWhole;
  std::size_t taken = cut;
  if (stops != 0) {
    taken = static_cast<std::size_t>(std::countr_zero(stops));
    how = BlockEnd::kStop;
  }
  const std::uint64_t region = first_bits(taken);
  const std::uint64_t separators = commas & ~quoting_after & region;
  const std::uint64_t kept = region & ~(escape_starts | numeric_rest | quotes | separators);
  return take_block(p, v, kept, separators, ending & region, quoting_after, all_quotes, taken, how,
                    st);
}

// Reads as scan_line_avx512 does, stop by stop, through the blocks that
// begin before `until`; sets `stopped` when it stops at a byte it leaves to
// the caller. The input is looked at in blocks of 64 bytes at a constant
// stride, each stored whole where the bytes of the value being read go, so
// that plain bytes are copied without being looked at one by one. At each
// byte that needs handling (a stop) the bytes before it are counted in,
// and after it the rest of the input is stored again at the new end of the
// value; the stops of a block are all known from its one scan, so no load
// waits for the handling of the stop before it. `pos` is the first byte
// not taken, `written` where the next byte of the value goes.
TAB_AVX512_TARGET const char* scan_stops(const char* p, const char* end, const char* until,
                                         bool& quoting, LineValues& values, bool& doubled_quote,
                                         bool& stopped) {
  const __m512i quote = _mm512_set1_epi8(kQuote);
  const __m512i escape = _mm512_set1_epi8(kEscape);
  const __m512i comma = _mm512_set1_epi8(kSeparator);
  const __m512i lf = _mm512_set1_epi8('\n');
  const __m512i cr = _mm512_set1_epi8('\r');
  std::size_t written = values.size();
  const char* pos = p;
  stopped = false;
  for (const char* block = p; block < end && block < until; block += 64) {
    char* const out = values.room_at(written);
    const std::size_t left = static_cast<std::size_t>(end - block);
    const std::uint64_t in_input = first_bits(left);
    const __m512i x = _mm512_maskz_loadu_epi8(in_input, block);
    const std::uint64_t commas = _mm512_cmpeq_epi8_mask(x, comma);
    const std::uint64_t special = _mm512_cmpeq_epi8_mask(x, quote) |
                                  _mm512_cmpeq_epi8_mask(x, escape) |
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
    if (stops != 0) {
      stopped = true;
      break;
    }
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

}  // namespace

// Blocks are decoded whole (decode_block) where they can be; a block that
// holds what that leaves to others is read stop by stop (scan_stops).
TAB_AVX512_TARGET const char* scan_line_avx512(const char* p, const char* end, bool& quoting,
                                               LineValues& values, bool& doubled_quote) {
  BlockState st(values, quoting);
  while (p < end) {
    // A whole block taken moves on by a constant, so that the next load
    // does not wait for the decoding of this block.
    st.start_batch();
    BlockEnd how = BlockEnd::kWhole;
    for (std::size_t i = 0;
         i < BlockState::kBatch && p < end && st.ends_noted <= BlockState::kMaxEnds; ++i) {
      if (end - p > 66) {
        const Decoded d = decode_block<true>(p, end, st);
        how = d.end;
        if (d.end == BlockEnd::kWhole) {
          p += 64;
          continue;
        }
        p += d.taken;
        if (d.end != BlockEnd::kCut) break;
      } else {
        const Decoded d = decode_block<false>(p, end, st);
        how = d.end;
        p += d.taken;
        if (d.end != BlockEnd::kCut) break;
      }
    }
    st.end_batch();
    if (how == BlockEnd::kStop || how == BlockEnd::kNotTaken) {
      // What the block decoder leaves, stop by stop through one block.
      bool stopped = false;
      bool quoting_now = st.quoting;
      bool doubled = false;
      p = scan_stops(p, end, p + 1, quoting_now, values, doubled, stopped);
      st.quoting = quoting_now;
      st.doubled_quote = st.doubled_quote || doubled;
      st.reload();
      if (stopped) break;
    }
  }
  quoting = st.quoting;
  if (st.doubled_quote) doubled_quote = true;
  return p;
}

}  // namespace tab

#endif
