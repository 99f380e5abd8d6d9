// The escaping of quoted texts: every byte of a text becomes its piece of
// the escape table, written straight into an output buffer. The escapers
// are the block rewrite of common/byte_blocks.h, 16 bytes at a time with
// SSE2 where the build targets it and eight in a 64-bit word everywhere;
// bytes written as themselves are copied in whole blocks. On x86-64
// processors with AVX-512 (BW, VL, VBMI2) every block has all its pieces
// looked up and packed at once, without a branch per escape. The byte-by-byte escaper is the
// reference the fast ones are tested against.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "common/byte_blocks.h"
#include "common/simd.h"
#include "format/value_text.h"

namespace tab {

// Each escaper writes the pieces of the bytes of `text` at `out` and
// returns their length. `out` must have room for
// kEscapeRoomPerByte * text.size() + kEscapeSlack bytes: the scans store
// whole blocks past what they keep.
constexpr std::size_t kEscapeRoomPerByte = 4;
constexpr std::size_t kEscapeSlack = kRewriteSlack;
using EscapeFunction = std::size_t (*)(std::string_view text, const EscapeTable& table, char* out);

// The fastest escaper the build and the processor have.
std::size_t escape_text(std::string_view text, const EscapeTable& table, char* out);
// The escaper that escape_text runs for texts escaped by `table`, chosen
// once, for writers that escape many short texts.
EscapeFunction fastest_escaper(const EscapeTable& table);

// One byte at a time: the reference.
std::size_t escape_text_bytewise(std::string_view text, const EscapeTable& table, char* out);

#if TAB_AVX512
// 64 bytes at a time, without a branch on what a block holds: the pieces
// of 16 bytes at a time are made in 32-bit lanes and packed with one
// compress (with raw 8-bit output, those of 32 bytes in 16-bit lanes where
// every escape of the block is two bytes long). Only where
// processor_runs_avx512().
std::size_t escape_text_avx512(std::string_view text, const EscapeTable& table, char* out);
// escape_text_avx512 for tables with raw 8-bit output or without.
EscapeFunction avx512_escaper(bool raw_8bit);
#endif

// Every fast escaper of this build that this processor runs, for the
// tests that hold each to the reference: the words, SSE2 where the build
// targets it, AVX-512 where the processor has it.
struct NamedEscaper {
  const char* name;
  EscapeFunction escape;
};
const std::vector<NamedEscaper>& fast_escapers();

// The end of the piece that holds byte `at` of `escaped`, the pieces of a
// text from a piece's start on. Only an escape holds a backslash, as its
// first byte or, in the escape of the backslash, also as its second; an
// escape is four bytes long when a digit follows its backslash, else two.
std::size_t piece_end(std::string_view escaped, std::size_t at);

}  // namespace tab
