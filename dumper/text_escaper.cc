#include "dumper/text_escaper.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tab {

namespace {

// The bytes the scans stop at (see EscapePieces).
constexpr bool stop_byte(std::uint8_t b, bool raw_8bit) {
  return b < 0x20 || b == static_cast<std::uint8_t>(kQuote) ||
         b == static_cast<std::uint8_t>(kEscape) || (raw_8bit ? b == 0xFF : b >= 0x80);
}

// Writes the piece of `b` at `out` as one four-byte copy; returns its length.
inline std::size_t put_piece(const EscapePieces& pieces, std::uint8_t b, char* out) {
  std::memcpy(out, pieces.bytes[b].data(), 4);
  return pieces.length[b];
}

// Eight bytes read low byte first: byte k of the text is bits 8k to 8k+7
// on every host.
inline std::uint64_t get_u64_le(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  std::uint64_t x = 0;
  for (int k = 7; k >= 0; --k) x = x << 8 | u[k];
  return x;
}

// A word's stop bytes, flagged in the bit 0x80 of each byte. The lowest
// flag is exact; a borrow may raise false flags only above a true one.
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

constexpr std::uint64_t bytes_equal(std::uint64_t x, std::uint8_t b) {
  const std::uint64_t y = x ^ (kOnes * b);
  return (y - kOnes) & ~y & kHighBits;
}

template <bool kRaw>
constexpr std::uint64_t stop_bytes(std::uint64_t x) {
  const std::uint64_t below_space = (x - kOnes * 0x20) & ~x & kHighBits;
  return below_space | bytes_equal(x, static_cast<std::uint8_t>(kQuote)) |
         bytes_equal(x, static_cast<std::uint8_t>(kEscape)) |
         (kRaw ? bytes_equal(x, 0xFF) : x & kHighBits);
}

// A scan copies one block of kWidth bytes from `in` to `out` and returns
// a mask of its stop bytes, zero when it has none; first(mask) is the
// place of the first one.
template <bool kRaw>
struct WordScan {
  static constexpr std::size_t kWidth = 8;
  static std::uint64_t copy_block(const char* in, char* out) {
    std::memcpy(out, in, kWidth);
    return stop_bytes<kRaw>(get_u64_le(in));
  }
  static std::size_t first(std::uint64_t mask) {
    return static_cast<std::size_t>(std::countr_zero(mask)) / 8;
  }
  // The flags of the first `bytes` bytes, 1 to kWidth.
  static std::uint64_t first_bytes(std::size_t bytes) {
    return bytes == kWidth ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * bytes)) - 1;
  }
};

#if defined(__SSE2__)
template <bool kRaw>
struct Sse2Scan {
  static constexpr std::size_t kWidth = 16;
  static unsigned copy_block(const char* in, char* out) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), x);
    __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(kQuote)),
                                _mm_cmpeq_epi8(x, _mm_set1_epi8(kEscape)));
    if constexpr (kRaw) {
      // Unsigned x <= 0x1F, and 0xFF.
      stop = _mm_or_si128(stop, _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(0x1F)), x));
      stop = _mm_or_si128(stop, _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(0xFF))));
    } else {
      // Signed, the bytes 0x80 to 0xFF are below 0x20 too.
      stop = _mm_or_si128(stop, _mm_cmplt_epi8(x, _mm_set1_epi8(0x20)));
    }
    return static_cast<unsigned>(_mm_movemask_epi8(stop));
  }
  static std::size_t first(unsigned mask) {
    return static_cast<std::size_t>(std::countr_zero(mask));
  }
  static unsigned first_bytes(std::size_t bytes) { return (1U << bytes) - 1; }
};
#endif

// The whole text, in blocks at a constant stride, so that no load waits for
// the scan of the block before it. A block is copied whole; at each stop
// byte its piece is written and the rest of the block copied again after
// it. A false stop (the word scan may flag a byte after a true one) is
// harmless: its piece is the byte itself.
template <typename Scan>
std::size_t escape_blocks(std::string_view text, const EscapePieces& pieces, char* out) {
  constexpr std::size_t kWidth = Scan::kWidth;
  std::size_t written = 0;
  // `in` has two blocks to read, of which the first `bytes` are the text's.
  auto block = [&](const char* in, std::size_t bytes) {
    auto stops = Scan::copy_block(in, out + written);
    if (bytes < kWidth) stops &= Scan::first_bytes(bytes);
    std::size_t from = 0;
    while (stops != 0) {
      const std::size_t at = Scan::first(stops);
      written += at - from;
      written += put_piece(pieces, static_cast<std::uint8_t>(in[at]), out + written);
      from = at + 1;
      std::memcpy(out + written, in + from, kWidth);
      stops &= stops - 1;
    }
    written += bytes - from;
  };

  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  for (; n - i >= 2 * kWidth; i += kWidth) block(p + i, kWidth);
  if (i < n) {
    char padded[3 * kWidth] = {};
    const std::size_t rest = n - i;
    std::memcpy(padded, p + i, rest);
    for (std::size_t j = 0; j < rest; j += kWidth) block(padded + j, std::min(kWidth, rest - j));
  }
  return written;
}

template <template <bool> class Scan>
std::size_t escape_with(std::string_view text, const EscapePieces& pieces, char* out) {
  if (!pieces.scan_finds_every_escape) return escape_text_bytewise(text, pieces, out);
  return pieces.raw_8bit ? escape_blocks<Scan<true>>(text, pieces, out)
                         : escape_blocks<Scan<false>>(text, pieces, out);
}

}  // namespace

EscapePieces::EscapePieces(const EscapeTable& table, bool raw_8bit) : raw_8bit(raw_8bit) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const std::string_view piece = table.piece(byte);
    std::copy_n(piece.data(), std::min<std::size_t>(piece.size(), 4), bytes[b].data());
    length[b] = static_cast<std::uint8_t>(piece.size());
    const bool as_itself = piece.size() == 1 && piece[0] == static_cast<char>(byte);
    if (!as_itself && !stop_byte(byte, raw_8bit)) scan_finds_every_escape = false;
  }
  pieces_are_octal_or_special = find_special_pieces(table);
#if defined(__x86_64__)
  use_avx512 = scan_finds_every_escape && pieces_are_octal_or_special && avx512_escaper_runs();
#endif
}

bool EscapePieces::find_special_pieces(const EscapeTable& table) {
  for (int place = 0; place < 16; ++place) special_byte[place] = static_cast<char>(place ^ 1);
  std::array<bool, 16> taken{};
  for (int b = 0; b < 0x80; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const std::string_view piece = table.piece(byte);
    if (!stop_byte(byte, raw_8bit) || piece.size() != 2) continue;
    // The escaper finds a piece's bytes by their being nonzero.
    if (taken[b & 15] || piece.find('\0') != std::string_view::npos) return false;
    taken[b & 15] = true;
    special_byte[b & 15] = static_cast<char>(b);
    std::copy_n(piece.data(), 2, special_piece[b & 15].data());
  }
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const char self = static_cast<char>(b);
    const char octal[] = {kEscape, static_cast<char>('0' + (b >> 6)),
                          static_cast<char>('0' + (b >> 3 & 7)), static_cast<char>('0' + (b & 7))};
    std::string_view made(&self, 1);
    if (stop_byte(byte, raw_8bit)) {
      const bool special = b < 0x80 && special_byte[b & 15] == self;
      made = special ? std::string_view(special_piece[b & 15].data(), 2)
                     : std::string_view(octal, sizeof octal);
    }
    if (table.piece(byte) != made) return false;
  }
  return true;
}

std::size_t escape_text_bytewise(std::string_view text, const EscapePieces& pieces, char* out) {
  std::size_t written = 0;
  for (char c : text) written += put_piece(pieces, static_cast<std::uint8_t>(c), out + written);
  return written;
}

std::size_t escape_text_words(std::string_view text, const EscapePieces& pieces, char* out) {
  return escape_with<WordScan>(text, pieces, out);
}

#if defined(__SSE2__)
std::size_t escape_text_sse2(std::string_view text, const EscapePieces& pieces, char* out) {
  return escape_with<Sse2Scan>(text, pieces, out);
}
#endif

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

std::size_t escape_text(std::string_view text, const EscapePieces& pieces, char* out) {
#if defined(__x86_64__)
  if (pieces.use_avx512) return escape_text_avx512(text, pieces, out);
#endif
#if defined(__SSE2__)
  return escape_text_sse2(text, pieces, out);
#else
  return escape_text_words(text, pieces, out);
#endif
}

}  // namespace tab
