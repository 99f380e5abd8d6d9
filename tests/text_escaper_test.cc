#include "dumper/text_escaper.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/simd.h"

namespace tab {
namespace {

// Runs an escaper into a buffer of exactly the room it may use, so that a
// write past it is a heap overflow under ASan.
std::string run(EscapeFunction escape, std::string_view text, const EscapeTable& table) {
  std::vector<char> room(kEscapeRoomPerByte * text.size() + kEscapeSlack);
  return std::string(room.data(), escape(text, table, room.data()));
}

// escape_text and every fast escaper write what the byte-by-byte one writes.
void expect_as_reference(std::string_view text, bool raw) {
  const EscapeTable table(raw);
  const std::string want = run(escape_text_bytewise, text, table);
  ASSERT_EQ(run(escape_text, text, table), want) << "escape_text raw " << raw;
  ASSERT_EQ(run(fastest_escaper(table), text, table), want) << "fastest_escaper raw " << raw;
  for (const NamedEscaper& e : fast_escapers())
    ASSERT_EQ(run(e.escape, text, table), want) << e.name << " raw " << raw;
}

// The AVX-512 escaper is compared with the reference by the tests below
// only on a processor that runs it.
TEST(TextEscaper, Avx512EscaperRunsHere) {
  if (!processor_runs_avx512()) GTEST_SKIP() << "no AVX-512 BW, VL, VBMI and VBMI2 here";
  EXPECT_EQ(std::string(fast_escapers().back().name), "avx512");
}

// The direct processor check answers as the compiler's feature table does.
TEST(TextEscaper, ProcessorCheckAgreesWithTheCompilersFeatureTable) {
#if TAB_AVX512
  const bool table = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                     __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
                     __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2") &&
                     __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("pclmul");
  EXPECT_EQ(processor_runs_avx512(), table);
#else
  EXPECT_FALSE(processor_runs_avx512());
#endif
}

// Every byte value at every place of texts around the block sizes.
TEST(TextEscaper, FastEscapersMatchTheReferenceForEveryByteAtEveryPlace) {
  for (bool raw : {false, true}) {
    for (std::size_t length : {1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 48, 49, 63, 64, 65, 129}) {
      for (std::size_t at : {0,  1,  6,  7,  8,  9,  14, 15, 16, 17,  30, 31,
                             32, 33, 46, 47, 48, 62, 63, 64, 65, 127, 128}) {
        if (at >= length) continue;
        for (int b = 0; b < 256; ++b) {
          std::string text(length, 'a');
          text[at] = static_cast<char>(b);
          expect_as_reference(text, raw);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

// Texts where stops crowd: several in one block, at both ends of blocks,
// next to each other, and texts of nothing else.
TEST(TextEscaper, FastEscapersMatchTheReferenceOnMixedTexts) {
  std::uint64_t state = 12345;
  auto next = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint8_t>(state >> 56);
  };
  const std::string alphabet = std::string("ab \"\\\n\r\t\x01\x7F\x80\xE9\xFE\xFF", 14);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const std::size_t length = next() + next() % 3 * 200;
    const int density = next() % 4;  // of 4: stops among the bytes
    for (std::size_t i = 0; i < length; ++i) {
      const std::uint8_t r = next();
      text += r % 4 < density ? alphabet[r % alphabet.size()] : static_cast<char>('a' + r % 26);
    }
    for (bool raw : {false, true}) expect_as_reference(text, raw);
    if (HasFatalFailure()) return;
  }
}

// piece_end against a walk over the pieces from the start, on the pieces of
// texts full of backslashes, quotes, digits and bytes with octal escapes.
TEST(TextEscaper, PieceEndIsTheEndOfThePieceHoldingTheByte) {
  const EscapeTable table(false);
  const std::string alphabet = std::string("\\\\\\n1\"\xE9\x01a", 9);
  std::uint64_t state = 99;
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (int i = 0; i < 12; ++i) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      text += alphabet[(state >> 33) % alphabet.size()];
    }
    std::string escaped;
    std::vector<std::size_t> ends;  // ends[k]: the end of the piece holding byte k
    for (char c : text) {
      const std::string_view piece = table.piece(static_cast<std::uint8_t>(c));
      escaped += piece;
      ends.insert(ends.end(), piece.size(), escaped.size());
    }
    for (std::size_t k = 0; k < escaped.size(); ++k)
      ASSERT_EQ(piece_end(escaped, k), ends[k]) << "byte " << k << " of " << escaped;
  }
}

}  // namespace
}  // namespace tab
