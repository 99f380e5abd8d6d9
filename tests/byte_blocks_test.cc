#include "common/byte_blocks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tab {
namespace {

// Kernels of every operation of the blocks: a block expression and the
// byte test it stands for.
struct Equal {
  static auto stops(const auto& x) { return x.equal('"'); }
  static bool is_stop(unsigned char c) { return c == '"'; }
};
struct Below {
  static auto stops(const auto& x) { return x.below(0x20); }
  static bool is_stop(unsigned char c) { return c < 0x20; }
};
struct High {
  static auto stops(const auto& x) { return x.high(); }
  static bool is_stop(unsigned char c) { return c >= 0x80; }
};
struct BelowOrHigh {
  static auto stops(const auto& x) { return x.below_or_high(0x20); }
  static bool is_stop(unsigned char c) { return c < 0x20 || c >= 0x80; }
};
struct Joined {
  static auto stops(const auto& x) { return x.equal('\xFF') | x.below(0x7F) | x.equal(','); }
  static bool is_stop(unsigned char c) { return c == 0xFF || c < 0x7F || c == ','; }
};

template <typename Kernel>
std::size_t first_stop_bytewise(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && !Kernel::is_stop(static_cast<unsigned char>(bytes[i]))) ++i;
  return i;
}

// A stop byte's piece is "<", the byte, ">"; any other byte is itself.
std::size_t put_bracketed(unsigned char c, char* out) {
  out[0] = '<';
  out[1] = static_cast<char>(c);
  out[2] = '>';
  return 3;
}

template <typename Kernel>
std::string rewrite_bytewise(std::string_view text) {
  std::string out;
  for (char c : text) {
    out += Kernel::is_stop(static_cast<unsigned char>(c)) ? std::string{'<', c, '>'}
                                                          : std::string(1, c);
  }
  return out;
}

// Scans and rewrites `bytes` with blocks of `Block` and `Kernel`, and
// compares them with their bytewise forms (the scan of fewer bytes than a
// block is the bytewise one); the rewrite into exactly the room it may
// use, so that a write past it is a heap overflow under ASan.
template <typename Block, typename Kernel>
void expect_as_bytewise(std::string_view bytes) {
  const auto stops = [](const Block& x) { return Kernel::stops(x); };
  ASSERT_EQ(first_stop<Block>(bytes, stops, first_stop_bytewise<Kernel>),
            first_stop_bytewise<Kernel>(bytes));
  std::vector<char> room(3 * bytes.size() + kRewriteSlack);
  const std::size_t written = rewrite_blocks<Block>(
      bytes, room.data(), stops, [](unsigned char c, char* at) -> std::size_t {
        return Kernel::is_stop(c) ? put_bracketed(c, at) : (*at = static_cast<char>(c), 1);
      });
  ASSERT_EQ(std::string(room.data(), written), rewrite_bytewise<Kernel>(bytes));
}

// Every byte value at every place of texts up to three blocks and more,
// in a text of bytes that are no stop and, for the words' borrows, of
// bytes that are all stops; then random bytes from every offset.
template <typename Block, typename Kernel>
void expect_block_kernel_as_bytewise() {
  std::string backgrounds(2, '\0');  // a byte that is no stop, one that is
  for (int c = 255; c >= 0; --c) backgrounds[Kernel::is_stop(c)] = static_cast<char>(c);
  for (char background : backgrounds) {
    for (std::size_t length = 0; length <= 3 * Block::kWidth + 2; ++length) {
      for (std::size_t at = 0; at < length; ++at) {
        for (int c = 0; c < 256; ++c) {
          std::string bytes(length, background);
          bytes[at] = static_cast<char>(c);
          expect_as_bytewise<Block, Kernel>(bytes);
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
    }
  }
  std::mt19937 random(14);
  for (int round = 0; round < 300; ++round) {
    std::string bytes(random() % 100, 'x');
    for (char& c : bytes) c = static_cast<char>(random());
    for (std::size_t from = 0; from <= bytes.size() && from < 20; ++from) {
      expect_as_bytewise<Block, Kernel>(std::string_view(bytes).substr(from));
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

template <typename Block>
void expect_block_as_bytewise() {
  expect_block_kernel_as_bytewise<Block, Equal>();
  expect_block_kernel_as_bytewise<Block, Below>();
  expect_block_kernel_as_bytewise<Block, High>();
  expect_block_kernel_as_bytewise<Block, BelowOrHigh>();
  expect_block_kernel_as_bytewise<Block, Joined>();
}

// The words are the blocks of builds without SSE2, and tested on every
// build; FastBlock is the 16-byte SSE2 block where the build has it.
TEST(ByteBlocks, WordsScanAndRewriteAsTheBytewiseLoops) {
  expect_block_as_bytewise<WordBlock>();
}

TEST(ByteBlocks, FastBlocksScanAndRewriteAsTheBytewiseLoops) {
  expect_block_as_bytewise<FastBlock>();
}

}  // namespace
}  // namespace tab
