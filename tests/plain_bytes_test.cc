#include "loader/input/plain_bytes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tab {
namespace {

// Every byte that can end a run, at every place of runs up to three blocks
// long, in both quoting states: the fast scan finds the same run end as
// the bytewise one, also for bytes that only look alike (0x8A, 0xAC ...).
TEST(PlainBytes, EveryStopByteAtEveryPlace) {
  const std::string stops = "\n\r\",\\";
  const std::string near_misses = {'\x0b', '\x0c', '#',    '+',    '-', '[',
                                   ']',    '\x8a', '\xac', '\xdc', '\0'};
  for (std::size_t length = 0; length <= 70; ++length) {
    const std::string run(length, 'a');
    for (bool quoting : {false, true}) {
      EXPECT_EQ(plain_bytes(run, quoting), length);
      for (std::size_t at = 0; at < length; ++at) {
        for (char c : stops + near_misses) {
          std::string bytes = run;
          bytes[at] = c;
          EXPECT_EQ(plain_bytes(bytes, quoting), plain_bytes_bytewise(bytes, quoting))
              << "byte " << int(c) << " at " << at << " of " << length << " quoting " << quoting;
        }
      }
    }
  }
  EXPECT_EQ(plain_bytes_bytewise("ab,c\"", false), 2u);
  EXPECT_EQ(plain_bytes_bytewise("ab,c\"", true), 4u);
}

// Random bytes with a stop byte now and then, seen from every offset into
// the buffer (so every alignment of the blocks).
TEST(PlainBytes, RandomBytesAgreeWithTheBytewiseScan) {
  std::mt19937 random(14);
  const std::string alphabet = "abc ,\"\\\n\r\x80\xff";
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(1 + random() % 200, 'x');
    for (char& c : bytes) {
      c = static_cast<char>(random());
      if (plain_bytes_bytewise(std::string_view(&c, 1), false) == 0) c = 'q';
      if (random() % 32 == 0) c = alphabet[random() % alphabet.size()];
    }
    for (std::size_t from = 0; from < 40 && from <= bytes.size(); ++from) {
      const std::string_view view = std::string_view(bytes).substr(from);
      for (bool quoting : {false, true}) {
        ASSERT_EQ(plain_bytes(view, quoting), plain_bytes_bytewise(view, quoting))
            << "round " << round << " from " << from;
      }
    }
  }
}

}  // namespace
}  // namespace tab
