#include "dumper/text_writer.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tab {

namespace {

constexpr std::string_view kContinuation = "\\\n";

// Quoted texts are scanned in blocks for the stop bytes: bytes below 0x20,
// the quote, the backslash, and 0x80 to 0xFF, or only 0xFF in raw 8-bit
// output. Every byte that is escaped is a stop byte; the escape table
// decides what each stop byte becomes.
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

// Calls at(j) for every stop byte j of the text, in order: 16 bytes at a
// time with SSE2, else 8 at a time.
template <bool kRaw, typename At>
void find_stop_bytes(std::string_view text, At&& at) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  auto stops = [](const char* block) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(kQuote)),
                                _mm_cmpeq_epi8(x, _mm_set1_epi8(kEscape)));
    if constexpr (kRaw) {
      stop = _mm_or_si128(stop, _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(0x1F)), x));
      stop = _mm_or_si128(stop, _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(0xFF))));
    } else {
      // Signed, the bytes 0x80 to 0xFF are below 0x20 too.
      stop = _mm_or_si128(stop, _mm_cmplt_epi8(x, _mm_set1_epi8(0x20)));
    }
    return static_cast<unsigned>(_mm_movemask_epi8(stop));
  };
  auto each = [&](std::size_t base, unsigned mask) {
    for (; mask != 0; mask &= mask - 1) at(base + static_cast<std::size_t>(std::countr_zero(mask)));
  };
  if (n >= 16) {
    for (; i + 16 <= n; i += 16) each(i, stops(p + i));
    // The last bytes: the block that ends with the text, less what is done.
    if (i < n) each(i, stops(p + n - 16) >> (16 - (n - i)));
    return;
  }
#endif
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x;
    std::memcpy(&x, p + i, 8);
    if (stop_bytes<kRaw>(x) == 0) continue;
    for (std::size_t k = i; k < i + 8; ++k) {
      if (stop_byte(static_cast<std::uint8_t>(p[k]), kRaw)) at(k);
    }
  }
  for (; i < n; ++i) {
    if (stop_byte(static_cast<std::uint8_t>(p[i]), kRaw)) at(i);
  }
}

}  // namespace

TextWriter::TextWriter(Output& out, bool raw_8bit, bool wrap)
    : out_(out), escapes_(raw_8bit), raw_8bit_(raw_8bit), wrap_(wrap) {
  for (int b = 0; b < 256; ++b) {
    auto byte = static_cast<std::uint8_t>(b);
    if (!escapes_.plain(byte) && !stop_byte(byte, raw_8bit)) fast_scan_ = false;
    std::string_view piece = escapes_.piece(byte);
    std::copy_n(piece.data(), std::min<std::size_t>(piece.size(), 4), pieces_[b].data());
  }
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

void TextWriter::break_line() {
  out_.write(kContinuation);
  column_ = 0;
}

void TextWriter::wrap_plain_run(std::string_view run) {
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
  std::size_t run = 0;
  auto stop = [&](std::size_t j) {
    auto b = static_cast<std::uint8_t>(text[j]);
    if (escapes_.plain(b)) return;
    if (j > run) emit_plain_run(text.substr(run, j - run));
    emit_escape(b);
    run = j + 1;
  };
  if (!fast_scan_) {
    for (std::size_t j = 0; j < text.size(); ++j) stop(j);
  } else if (raw_8bit_) {
    find_stop_bytes<true>(text, stop);
  } else {
    find_stop_bytes<false>(text, stop);
  }
  if (text.size() > run) emit_plain_run(text.substr(run));
  emit(quote);
}

}  // namespace tab
