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

// Up to `stop_at`: each step copies the block at the next byte whole, keeps
// the bytes before its first stop byte and writes that byte's piece over the
// rest. The last bytes, fewer than a block, are scanned from a copy padded
// to two blocks.
template <typename Scan>
Escaped escape_until(std::string_view text, const EscapePieces& pieces, char* out,
                     std::size_t stop_at) {
  constexpr std::size_t kWidth = Scan::kWidth;
  std::size_t written = 0;
  auto reached = [&] { return written >= stop_at; };
  // From `in`, where `left` bytes of the text remain; returns the bytes done.
  auto step = [&](const char* in, std::size_t left) -> std::size_t {
    const auto stops = Scan::copy_block(in, out + written);
    const std::size_t plain = std::min(stops == 0 ? kWidth : Scan::first(stops), left);
    if (written + plain >= stop_at) {
      const std::size_t kept = stop_at - written;
      written = stop_at;
      return kept;
    }
    written += plain;
    if (plain == left || plain == kWidth) return plain;
    written += put_piece(pieces, static_cast<std::uint8_t>(in[plain]), out + written);
    return plain + 1;
  };

  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (n - i >= kWidth && !reached()) {
    // A block without a stop byte is a step of constant length, so that the
    // next block's load need not wait for this block's scan.
    if (stop_at - written > kWidth && Scan::copy_block(p + i, out + written) == 0) {
      i += kWidth;
      written += kWidth;
      continue;
    }
    i += step(p + i, n - i);
  }
  if (i < n && !reached()) {
    char padded[2 * kWidth] = {};
    const std::size_t rest = n - i;
    std::memcpy(padded, p + i, rest);
    std::size_t j = 0;
    while (j < rest && !reached()) j += step(padded + j, rest - j);
    i += j;
  }
  return {i, written};
}

// The whole text, in blocks at a constant stride, so that no load waits for
// the scan of the block before it. A block is copied whole; at each stop
// byte its piece is written and the rest of the block copied again after
// it. A false stop (the word scan may flag a byte after a true one) is
// harmless: its piece is the byte itself.
template <typename Scan>
Escaped escape_whole(std::string_view text, const EscapePieces& pieces, char* out) {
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
  return {n, written};
}

template <template <bool> class Scan>
Escaped escape_with(std::string_view text, const EscapePieces& pieces, char* out,
                    std::size_t stop_at) {
  if (!pieces.scan_finds_every_escape) return escape_text_bytewise(text, pieces, out, stop_at);
  // No stop within the pieces of the whole text: four bytes each at most.
  if (stop_at > kEscapeRoomPerByte * text.size()) {
    return pieces.raw_8bit ? escape_whole<Scan<true>>(text, pieces, out)
                           : escape_whole<Scan<false>>(text, pieces, out);
  }
  return pieces.raw_8bit ? escape_until<Scan<true>>(text, pieces, out, stop_at)
                         : escape_until<Scan<false>>(text, pieces, out, stop_at);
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
}

Escaped escape_text_bytewise(std::string_view text, const EscapePieces& pieces, char* out,
                             std::size_t stop_at) {
  std::size_t i = 0;
  std::size_t written = 0;
  for (; i < text.size() && written < stop_at; ++i)
    written += put_piece(pieces, static_cast<std::uint8_t>(text[i]), out + written);
  return {i, written};
}

Escaped escape_text_words(std::string_view text, const EscapePieces& pieces, char* out,
                          std::size_t stop_at) {
  return escape_with<WordScan>(text, pieces, out, stop_at);
}

#if defined(__SSE2__)
Escaped escape_text_sse2(std::string_view text, const EscapePieces& pieces, char* out,
                         std::size_t stop_at) {
  return escape_with<Sse2Scan>(text, pieces, out, stop_at);
}
#endif

Escaped escape_text(std::string_view text, const EscapePieces& pieces, char* out,
                    std::size_t stop_at) {
#if defined(__SSE2__)
  return escape_text_sse2(text, pieces, out, stop_at);
#else
  return escape_text_words(text, pieces, out, stop_at);
#endif
}

}  // namespace tab
