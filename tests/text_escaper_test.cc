#include "dumper/text_escaper.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tab {
namespace {

struct Variant {
  const char* name;
  EscapeFunction escape;
};

const std::vector<Variant>& fast_variants() {
  static const std::vector<Variant> v = {
    {"escape_text", escape_text},
    {"words", escape_text_words},
#if defined(__SSE2__)
    {"sse2", escape_text_sse2},
#endif
  };
  return v;
}

struct Result {
  Escaped done;
  std::string bytes;
};

// Runs an escaper into a buffer of exactly the room it may use, so that a
// write past it is a heap overflow under ASan.
Result run(EscapeFunction escape, std::string_view text, const EscapePieces& pieces,
           std::size_t stop_at) {
  std::vector<char> room(kEscapeRoomPerByte * text.size() + kEscapeSlack);
  const Escaped done = escape(text, pieces, room.data(), stop_at);
  return {done, std::string(room.data(), done.written)};
}

// Every fast escaper gives what the byte-by-byte one gives: the same bytes
// done, the same pieces.
void expect_as_reference(std::string_view text, bool raw, std::size_t stop_at) {
  const EscapePieces pieces(EscapeTable(raw), raw);
  const Result want = run(escape_text_bytewise, text, pieces, stop_at);
  for (const Variant& v : fast_variants()) {
    const Result got = run(v.escape, text, pieces, stop_at);
    ASSERT_EQ(got.bytes, want.bytes) << v.name << " raw " << raw << " stop_at " << stop_at;
    ASSERT_EQ(got.done.consumed, want.done.consumed) << v.name;
  }
}

constexpr std::size_t kNoStop = SIZE_MAX;

TEST(TextEscaper, TheScansFindEveryEscapeOfBothTables) {
  // Else the fast escapers fall back to the reference: right, but slow.
  for (bool raw : {false, true})
    EXPECT_TRUE(EscapePieces(EscapeTable(raw), raw).scan_finds_every_escape);
}

TEST(TextEscaper, ReferenceWritesTheTablesPieces) {
  const EscapePieces pieces(EscapeTable(false), false);
  EXPECT_EQ(run(escape_text_bytewise, "a\"b\\c\n\r\t\xE9\xFF", pieces, kNoStop).bytes,
            "a\\\"b\\\\c\\n\\r\\011\\351\\377");
  // Stopped: plain bytes one by one, an escape whole past the stop.
  const Result stopped = run(escape_text_bytewise, "abc\xE9xyz", pieces, 5);
  EXPECT_EQ(stopped.bytes, "abc\\351");
  EXPECT_EQ(stopped.done.consumed, 4U);
}

// Every byte value at every place of texts around the block sizes, whole and
// stopped at places that fall before, on and after it.
TEST(TextEscaper, FastEscapersMatchTheReferenceForEveryByteAtEveryPlace) {
  for (bool raw : {false, true}) {
    for (std::size_t length : {1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 48, 49}) {
      for (std::size_t at : {0, 1, 6, 7, 8, 9, 14, 15, 16, 17, 30, 31, 32, 33, 46, 47, 48}) {
        if (at >= length) continue;
        for (int b = 0; b < 256; ++b) {
          std::string text(length, 'a');
          text[at] = static_cast<char>(b);
          for (std::size_t stop_at : {kNoStop, std::size_t{1}, at, at + 1, at + 3})
            if (stop_at > 0) expect_as_reference(text, raw, stop_at);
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
    for (bool raw : {false, true}) {
      for (std::size_t stop_at : {kNoStop, std::size_t{1}, std::size_t{71}, length, 2 * length + 1})
        if (stop_at > 0) expect_as_reference(text, raw, stop_at);
    }
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace tab
