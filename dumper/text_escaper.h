// The escaping of quoted texts: every byte of a text becomes its piece of
// the escape table, written straight into an output buffer. The scan looks
// at 16 bytes at a time with SSE2 where the build targets it, 8 at a time
// in plain C++ otherwise; bytes written as themselves are copied in whole
// blocks. On x86-64 processors with AVX-512 (BW, VL, VBMI2) a block with
// bytes to escape has all its pieces looked up and packed at once, without
// a branch per escape. The byte-by-byte escaper is the reference the fast
// ones are tested against.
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
  // The pieces as the AVX-512 escaper makes them: a byte below 0x80 that
  // the scans stop at and that is special_byte[b & 15] has the piece
  // special_piece[b & 15]; any other byte they stop at is a backslash and
  // three octal digits. A place without such a byte holds one whose low
  // four bits differ from the place's. True when that gives every piece.
  std::array<char, 16> special_byte{};
  std::array<std::array<char, 4>, 16> special_piece{};
  bool pieces_are_octal_or_special = false;
  // escape_text takes the AVX-512 escaper: the processor has it and the
  // pieces are as it makes them.
  bool use_avx512 = false;

 private:
  // Fills special_byte and special_piece; true when every piece is as the
  // AVX-512 escaper makes it.
  bool find_special_pieces(const EscapeTable& table);
};

// Each escaper writes the pieces of the bytes of `text` at `out` and
// returns their length. `out` must have room for
// kEscapeRoomPerByte * text.size() + kEscapeSlack bytes: the scans store
// whole blocks past what they keep.
constexpr std::size_t kEscapeRoomPerByte = 4;
constexpr std::size_t kEscapeSlack = 16;
using EscapeFunction = std::size_t (*)(std::string_view text, const EscapePieces& pieces,
                                       char* out);

// The fastest escaper the build and the processor have.
std::size_t escape_text(std::string_view text, const EscapePieces& pieces, char* out);

// One byte at a time: the reference.
std::size_t escape_text_bytewise(std::string_view text, const EscapePieces& pieces, char* out);
// Eight bytes at a time in 64-bit words: the escaper without SSE2.
std::size_t escape_text_words(std::string_view text, const EscapePieces& pieces, char* out);
#if defined(__SSE2__)
std::size_t escape_text_sse2(std::string_view text, const EscapePieces& pieces, char* out);
#endif
#if defined(__x86_64__)
// Whether this processor runs escape_text_avx512 (AVX-512 F, BW, VL, VBMI
// and VBMI2, BMI2, POPCNT).
bool avx512_escaper_runs();
// 64 bytes at a time: a block without a byte to escape is copied whole; in
// any other, the pieces of 16 bytes at a time are made in 32-bit lanes and
// packed with one compress, without a branch per escape. Only where
// avx512_escaper_runs(); falls back to the reference when the pieces are
// not as it makes them.
std::size_t escape_text_avx512(std::string_view text, const EscapePieces& pieces, char* out);
#endif

// The end of the piece that holds byte `at` of `escaped`, the pieces of a
// text from a piece's start on. Only an escape holds a backslash, as its
// first byte or, in the escape of the backslash, also as its second; an
// escape is four bytes long when a digit follows its backslash, else two.
std::size_t piece_end(std::string_view escaped, std::size_t at);

}  // namespace tab
