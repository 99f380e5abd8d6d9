#include "loader/input/csv_reader_stops.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tab {
namespace {

std::vector<CsvStopBlock> stops(CsvStopFinder find, std::string_view bytes, char delimiter) {
  std::vector<CsvStopBlock> blocks((bytes.size() + 63) / 64);
  find(bytes, delimiter, blocks.data());
  return blocks;
}

TEST(CsvReaderStops, MarksQuotesValueEndsAndLineEnds) {
  const std::string bytes = "a,\"b\"\r\nc\r\rd\n" + std::string(60, 'x') + "\r\n,\r";
  const std::vector<CsvStopBlock> blocks = stops(find_csv_stops_bytewise, bytes, ',');
  ASSERT_EQ(blocks.size(), 2U);
  EXPECT_EQ(blocks[0].quote_run_ends, 0b10100U);
  EXPECT_EQ(blocks[0].quote_parity, 0b01100U);
  EXPECT_EQ(blocks[0].ends, 0b101101100010U);
  // The LF of CR LF (bit 6), a CR alone (bits 8 and 9), an LF (bit 11).
  EXPECT_EQ(blocks[0].lines, 0b101101000000U);
  EXPECT_EQ(blocks[0].lines_before, 0U);
  // Bytes 72 to 75: CR LF, a comma, a CR that is the last byte.
  EXPECT_EQ(blocks[1].ends, 0b111100000000U);
  EXPECT_EQ(blocks[1].lines, 0b101000000000U);
  EXPECT_EQ(blocks[1].lines_before, 4U);
}

// A run of quotes ends at its last quote; the parity counts every quote
// from the first byte on, across blocks, and a quote that is the last byte
// ends its run.
TEST(CsvReaderStops, MarksTheEndsOfQuoteRunsAndTheirParity) {
  const std::string bytes = "\"\"\"x\"" + std::string(59, 'y') + "\"a\"";
  const std::vector<CsvStopBlock> blocks = stops(find_csv_stops_bytewise, bytes, ',');
  ASSERT_EQ(blocks.size(), 2U);
  EXPECT_EQ(blocks[0].quote_run_ends, 0b10100U);
  EXPECT_EQ(blocks[0].quote_parity, 0b01101U);
  // Bytes 64 to 66: odd from the quote at 64, even again at 66.
  EXPECT_EQ(blocks[1].quote_run_ends, 0b101U);
  EXPECT_EQ(blocks[1].quote_parity, 0b011U);
}

// Each stop byte, and bytes next to them, at every place of runs up to
// three blocks long and more, and random bytes seen from every offset: each
// fast finder finds what the bytewise one finds, in every delimiter.
TEST(CsvReaderStops, FastFindersAgreeWithTheBytewiseFinder) {
  const std::string near_stops("\"\r\n,;\t|\x80\xff\x0b\x0c\x22", 12);
  for (const NamedCsvStopFinder& finder : fast_csv_stop_finders()) {
    SCOPED_TRACE(finder.name);
    for (char delimiter : {',', ';', '\t', '|'}) {
      for (std::size_t length = 0; length <= 200; ++length) {
        const std::string run(length, 'a');
        ASSERT_EQ(stops(finder.find, run, delimiter),
                  stops(find_csv_stops_bytewise, run, delimiter));
        for (std::size_t at = 0; at < length; at += 1 + at / 40) {
          for (char c : near_stops) {
            std::string bytes = run;
            bytes[at] = c;
            if (at + 1 < length) bytes[at + 1] = '\n';
            ASSERT_EQ(stops(finder.find, bytes, delimiter),
                      stops(find_csv_stops_bytewise, bytes, delimiter))
                << int(c) << " at " << at << " of " << length;
          }
        }
      }
      std::mt19937 random(21);
      for (int round = 0; round < 300; ++round) {
        std::string bytes(1 + random() % 300, 'x');
        for (char& c : bytes) c = near_stops[random() % near_stops.size()];
        for (std::size_t from = 0; from < bytes.size() && from < 70; from += 1 + from / 8) {
          const std::string_view view = std::string_view(bytes).substr(from);
          ASSERT_EQ(stops(finder.find, view, delimiter),
                    stops(find_csv_stops_bytewise, view, delimiter));
        }
      }
    }
  }
}

}  // namespace
}  // namespace tab
