#include "common/byte_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tab {
namespace {

// Each stop byte at every place of runs up to three blocks long, and
// random bytes seen from every offset: the fast scan finds what the
// bytewise one finds.
TEST(ByteScan, FirstOfThreeAgreesWithTheBytewiseScan) {
  for (std::size_t length = 0; length <= 50; ++length) {
    const std::string run(length, 'a');
    EXPECT_EQ(find_first_of_three(run, '"', '\r', '\n'), length);
    for (std::size_t at = 0; at < length; ++at) {
      for (char c : {'"', '\r', '\n', '\x8a', '\x0c', '#'}) {
        std::string bytes = run;
        bytes[at] = c;
        EXPECT_EQ(find_first_of_three(bytes, '"', '\r', '\n'),
                  find_first_of_three_bytewise(bytes, '"', '\r', '\n'))
            << int(c) << " at " << at << " of " << length;
      }
    }
  }
  std::mt19937 random(14);
  for (int round = 0; round < 1000; ++round) {
    std::string bytes(1 + random() % 100, 'x');
    for (char& c : bytes)
      c = random() % 40 == 0 ? ",\r\n"[random() % 3] : static_cast<char>('a' + random() % 26);
    for (std::size_t from = 0; from <= bytes.size() && from < 20; ++from) {
      const std::string_view view = std::string_view(bytes).substr(from);
      ASSERT_EQ(find_first_of_three(view, ',', '\r', '\n'),
                find_first_of_three_bytewise(view, ',', '\r', '\n'));
    }
  }
}

}  // namespace
}  // namespace tab
