#include "dumper/text_writer.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tab {

namespace {

constexpr std::string_view kContinuation = "\\\n";

// The scans below skip blocks of bytes that hold none of the stop bytes:
// bytes below 0x20, the quote, the backslash, and 0x80 to 0xFF, or only 0xFF
// in raw 8-bit output. Every byte that is escaped is a stop byte; the escape
// table decides what each stop byte becomes.
constexpr bool stop_byte(std::uint8_t b, bool raw_8bit) {
  return b < 0x20 || b == static_cast<std::uint8_t>(kQuote) ||
         b == static_cast<std::uint8_t>(kEscape) || (raw_8bit ? b == 0xFF : b >= 0x80);
}

// Eight bytes at a time, in the bits 0x80 of each byte: a word without a
// flag holds no stop byte.
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

constexpr std::uint64_t bytes_equal(std::uint64_t x, std::uint8_t b) {
  std::uint64_t y = x ^ (kOnes * b);
  return (y - kOnes) & ~y & kHighBits;
}

template <bool kRaw>
constexpr std::uint64_t stop_bytes(std::uint64_t x) {
  std::uint64_t below_space = (x - kOnes * 0x20) & ~x & kHighBits;
  return below_space | bytes_equal(x, static_cast<std::uint8_t>(kQuote)) |
         bytes_equal(x, static_cast<std::uint8_t>(kEscape)) |
         (kRaw ? bytes_equal(x, 0xFF) : x & kHighBits);
}

// Moves i past whole blocks without a stop byte; with SSE2 to the first stop
// byte itself, when one lies in a block of 16.
template <bool kRaw>
std::size_t skip_blocks(const char* p, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8(kQuote);
  const __m128i escape = _mm_set1_epi8(kEscape);
  for (; i + 16 <= n; i += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, escape));
    if constexpr (kRaw) {
      const __m128i below_space = _mm_set1_epi8(0x1F);
      stop = _mm_or_si128(stop, _mm_cmpeq_epi8(_mm_min_epu8(x, below_space), x));
      stop = _mm_or_si128(stop, _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(0xFF))));
    } else {
      // Signed, the bytes 0x80 to 0xFF are below 0x20 too.
      stop = _mm_or_si128(stop, _mm_cmplt_epi8(x, _mm_set1_epi8(0x20)));
    }
    if (int mask = _mm_movemask_epi8(stop); mask != 0) {
      return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
    }
  }
#endif
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x;
    std::memcpy(&x, p + i, 8);
    if (stop_bytes<kRaw>(x) != 0) break;
  }
  return i;
}

}  // namespace

TextWriter::TextWriter(Output& out, bool raw_8bit, bool wrap)
    : out_(out), escapes_(raw_8bit), raw_8bit_(raw_8bit), wrap_(wrap) {
  for (int b = 0; b < 256; ++b) {
    auto byte = static_cast<std::uint8_t>(b);
    if (!escapes_.plain(byte) && !stop_byte(byte, raw_8bit)) fast_scan_ = false;
  }
}

std::size_t TextWriter::plain_end(std::string_view text, std::size_t i) const {
  const std::size_t n = text.size();
  if (fast_scan_) {
    i = raw_8bit_ ? skip_blocks<true>(text.data(), i, n) : skip_blocks<false>(text.data(), i, n);
  }
  while (i < n && escapes_.plain(static_cast<std::uint8_t>(text[i]))) ++i;
  return i;
}

void TextWriter::emit_wrapped(std::string_view text, bool breakable) {
  if (breakable) {
    while (text.size() + column_ > kWrapWidth) {
      std::size_t room = kWrapWidth - column_;
      out_.write(text.substr(0, room));
      out_.write(kContinuation);
      text.remove_prefix(room);
      column_ = 0;
    }
    if (!text.empty()) {
      out_.write(text);
      column_ += text.size();
    }
    return;
  }
  out_.write(text);
  column_ += text.size();
  if (column_ > kWrapWidth) {
    out_.write(kContinuation);
    column_ = 0;
  }
}

void TextWriter::emit_plain_run(std::string_view run) {
  if (!wrap_) {
    out_.write(run);
    return;
  }
  // As if each byte were a piece of its own: the line breaks after the
  // byte that takes the column past the width.
  while (!run.empty()) {
    std::size_t room = column_ <= kWrapWidth ? kWrapWidth + 1 - column_ : 1;
    if (run.size() < room) {
      out_.write(run);
      column_ += run.size();
      return;
    }
    out_.write(run.substr(0, room));
    out_.write(kContinuation);
    column_ = 0;
    run.remove_prefix(room);
  }
}

void TextWriter::emit_quoted(std::string_view text) {
  const std::string_view quote(&kQuote, 1);
  emit(quote);
  // Runs of bytes written as themselves go out in one piece; every escape
  // is a piece of its own.
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = plain_end(text, i);
    if (end > i) emit_plain_run(text.substr(i, end - i));
    if (end == text.size()) break;
    emit(escapes_.piece(static_cast<std::uint8_t>(text[end])));
    i = end + 1;
  }
  emit(quote);
}

}  // namespace tab
