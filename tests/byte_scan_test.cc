#include "common/byte_scan.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "format/charset.h"

namespace tab {
namespace {

// A fast scan and its bytewise reference, with stop bytes to try: those of
// common/byte_scan.h and the ASCII run of format/charset.h.
struct Scan {
  std::string name;
  std::function<std::size_t(std::string_view)> fast;
  std::function<std::size_t(std::string_view)> bytewise;
  std::string stops;
};

const std::vector<Scan>& scans() {
  static const std::vector<Scan> s = [] {
    std::vector<Scan> v = {
        {"three", [](std::string_view b) { return find_first_of_three(b, '"', '\r', '\n'); },
         [](std::string_view b) { return find_first_of_three_bytewise(b, '"', '\r', '\n'); },
         "\"\r\n"},
        {"ascii", ascii_run, ascii_run_bytewise, "\x80\xc3\xff"},
    };
    // The CSV reader's run of an unquoted value and the writer's scan for
    // what needs quotes, with the delimiters of --delimiter.
    for (char d : {',', ';', '\t', '|'}) {
      v.push_back(
          {std::string("three ") + d,
           [d](std::string_view b) { return find_first_of_three(b, d, '\r', '\n'); },
           [d](std::string_view b) { return find_first_of_three_bytewise(b, d, '\r', '\n'); },
           std::string(1, d) + "\r\n"});
      v.push_back(
          {std::string("four ") + d,
           [d](std::string_view b) { return find_first_of_four(b, d, '"', '\r', '\n'); },
           [d](std::string_view b) { return find_first_of_four_bytewise(b, d, '"', '\r', '\n'); },
           std::string(1, d) + "\"\r\n"});
    }
    return v;
  }();
  return s;
}

// Each stop byte, and bytes next to the stops (0x20, 0x7F, 0x80, 0xFF), at
// every place of runs up to three blocks long, and random bytes seen from
// every offset: each fast scan finds what its bytewise one finds.
TEST(ByteScan, FastScansAgreeWithTheBytewiseScans) {
  for (const Scan& scan : scans()) {
    SCOPED_TRACE(scan.name);
    const std::string near_stops = scan.stops + std::string("\x20\x7f\x80\xff\x8a#", 6);
    for (std::size_t length = 0; length <= 50; ++length) {
      const std::string run(length, 'a');
      EXPECT_EQ(scan.fast(run), length);
      for (std::size_t at = 0; at < length; ++at) {
        for (char c : near_stops) {
          std::string bytes = run;
          bytes[at] = c;
          ASSERT_EQ(scan.fast(bytes), scan.bytewise(bytes))
              << int(c) << " at " << at << " of " << length;
        }
      }
    }
    std::mt19937 random(14);
    for (int round = 0; round < 1000; ++round) {
      std::string bytes(1 + random() % 100, 'x');
      for (char& c : bytes) {
        c = random() % 40 == 0 ? near_stops[random() % near_stops.size()]
                               : static_cast<char>('a' + random() % 26);
      }
      for (std::size_t from = 0; from <= bytes.size() && from < 20; ++from) {
        const std::string_view view = std::string_view(bytes).substr(from);
        ASSERT_EQ(scan.fast(view), scan.bytewise(view));
      }
    }
  }
}

}  // namespace
}  // namespace tab
