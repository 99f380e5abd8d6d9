// The escaping of quoted texts: every byte of a text becomes its piece of
// the escape table, written straight into an output buffer. The scan looks
// at 16 bytes at a time with SSE2 where the build targets it, 8 at a time
// in plain C++ otherwise; bytes written as themselves are copied in whole
// blocks. The byte-by-byte escaper is the reference the fast ones are
// tested against.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "format/value_text.h"

namespace tab {

// The escape table's pieces, four bytes each so that every piece is one
// fixed-size copy.
struct EscapePieces {
  EscapePieces(const EscapeTable& table, bool raw_8bit);

  std::array<std::array<char, 4>, 256> bytes{};
  std::array<std::uint8_t, 256> length{};
  bool raw_8bit;
  // Every byte written otherwise than as itself is one the scans stop at:
  // bytes below 0x20, the quote, the backslash, and 0x80 to 0xFF, or only
  // 0xFF with raw 8-bit output. Without it only the reference is right.
  bool scan_finds_every_escape = true;
};

struct Escaped {
  std::size_t consumed;  // bytes of the text done
  std::size_t written;   // bytes of their pieces
};

// Writes the pieces of the bytes of `text` at `out`, one after another,
// until the text is done or `written` reaches `stop_at` (wrapped output
// ends a line there: a byte written as itself is a piece of its own, so a
// run of them stops exactly at `stop_at`, an escape may end past it).
// `out` must have room for kEscapeRoomPerByte * text.size() + kEscapeSlack
// bytes: the scans store whole blocks past what they keep.
constexpr std::size_t kEscapeRoomPerByte = 4;
constexpr std::size_t kEscapeSlack = 16;
using EscapeFunction = Escaped (*)(std::string_view text, const EscapePieces& pieces, char* out,
                                   std::size_t stop_at);

// The fastest escaper the build has.
Escaped escape_text(std::string_view text, const EscapePieces& pieces, char* out,
                    std::size_t stop_at);

// One byte at a time: the reference.
Escaped escape_text_bytewise(std::string_view text, const EscapePieces& pieces, char* out,
                             std::size_t stop_at);
// Eight bytes at a time in 64-bit words: the escaper without SSE2.
Escaped escape_text_words(std::string_view text, const EscapePieces& pieces, char* out,
                          std::size_t stop_at);
#if defined(__SSE2__)
Escaped escape_text_sse2(std::string_view text, const EscapePieces& pieces, char* out,
                         std::size_t stop_at);
#endif

}  // namespace tab
