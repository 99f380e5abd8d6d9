#include "dumper/text_escaper.h"

#include <cstring>

namespace tab {

namespace {

// The bytes the escapers stop at: those below 0x20, the quote, the
// backslash, and 0x80 to 0xFF, or only 0xFF with raw 8-bit output. They
// are the bytes the escape table writes otherwise than as themselves.
template <bool kRaw, typename Block>
auto stop_bytes(const Block& x) {
  const auto marks = x.equal(kQuote) | x.equal(kEscape);
  if constexpr (kRaw) {
    return marks | x.below(0x20) | x.equal('\xFF');
  } else {
    return marks | x.below_or_high(0x20);
  }
}

// Writes the piece of `b` at `out` as one four-byte copy; returns its length.
inline std::size_t put_piece(const EscapeTable& table, unsigned char b, char* out) {
  const std::string_view piece = table.piece(b);
  std::memcpy(out, piece.data(), 4);
  return piece.size();
}

template <typename Block>
std::size_t escape_blocks(std::string_view text, const EscapeTable& table, char* out) {
  const auto put = [&](unsigned char b, char* at) { return put_piece(table, b, at); };
  if (table.raw_8bit()) {
    return rewrite_blocks<Block>(
        text, out, [](const Block& x) { return stop_bytes<true>(x); }, put);
  }
  return rewrite_blocks<Block>(
      text, out, [](const Block& x) { return stop_bytes<false>(x); }, put);
}

}  // namespace

std::size_t escape_text_bytewise(std::string_view text, const EscapeTable& table, char* out) {
  std::size_t written = 0;
  for (char c : text) written += put_piece(table, static_cast<unsigned char>(c), out + written);
  return written;
}

std::size_t escape_text(std::string_view text, const EscapeTable& table, char* out) {
#if TAB_AVX512
  if (processor_runs_avx512()) return escape_text_avx512(text, table, out);
#endif
  return escape_blocks<FastBlock>(text, table, out);
}

EscapeFunction fastest_escaper([[maybe_unused]] const EscapeTable& table) {
#if TAB_AVX512
  if (processor_runs_avx512()) return avx512_escaper(table.raw_8bit());
#endif
  return escape_blocks<FastBlock>;
}

const std::vector<NamedEscaper>& fast_escapers() {
  static const std::vector<NamedEscaper> escapers = [] {
    std::vector<NamedEscaper> all = {{"words", escape_blocks<WordBlock>}};
#if TAB_SSE2
    all.push_back({"sse2", escape_blocks<Sse2Block>});
#endif
#if TAB_AVX512
    if (processor_runs_avx512()) all.push_back({"avx512", escape_text_avx512});
#endif
    return all;
  }();
  return escapers;
}

std::size_t piece_end(std::string_view escaped, std::size_t at) {
  // The last backslash at or before `at` within an escape's length of it;
  // the bytes after it up to `at` are plain.
  const std::size_t low = at >= 3 ? at - 3 : 0;
  std::size_t b = at + 1;
  while (b > low && escaped[b - 1] != kEscape) --b;
  if (b == low) return at + 1;
  --b;
  // A run of backslashes begins a piece: it holds escaped backslashes in
  // pairs, and when its length is odd its last one begins an escape.
  std::size_t run = 1;
  while (run <= b && escaped[b - run] == kEscape) ++run;
  if (run % 2 == 0) return at + 1;
  const bool digits = b + 1 < escaped.size() && escaped[b + 1] >= '0' && escaped[b + 1] <= '9';
  const std::size_t end = b + (digits ? 4 : 2);
  return end > at ? end : at + 1;
}

}  // namespace tab
