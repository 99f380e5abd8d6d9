#include "format/value_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "format/field.h"

namespace tab {
namespace {

// Independent forms of the time and date texts, through printf.
std::string printf_time_text(std::uint16_t minutes) {
  if (minutes == kNoTime) return {};
  char buf[16];
  int n = std::snprintf(buf, sizeof buf, "%02d%02d", minutes / 60, minutes % 60);
  return std::string(buf, static_cast<std::size_t>(n));
}

std::string printf_date_text(const std::array<std::uint8_t, 3>& stored) {
  if (stored[0] == kNoDateByte && stored[1] == kNoDateByte && stored[2] == kNoDateByte) return {};
  char buf[24];
  int n = std::snprintf(buf, sizeof buf, "%04d%02d%02d", stored[0] + 1900, stored[1] + 1,
                        stored[2] + 1);
  return std::string(buf, static_cast<std::size_t>(n));
}

// Every stored value, also the ones outside the valid ranges (more digits
// than the width), gives the text printf gives.
TEST(ValueText, TimesAndDatesAsPrintfWritesThem) {
  char out[kNumberTextMax];
  for (unsigned m = 0; m <= 0xFFFF; ++m) {
    auto minutes = static_cast<std::uint16_t>(m);
    ASSERT_EQ(std::string(out, put_time_text(minutes, out)), printf_time_text(minutes)) << m;
  }
  for (unsigned year = 0; year < 256; ++year) {
    for (unsigned month = 0; month < 256; ++month) {
      for (unsigned day : {0u, 8u, 9u, 30u, 98u, 99u, 254u, 255u}) {
        const std::array<std::uint8_t, 3> stored = {static_cast<std::uint8_t>(year),
                                                    static_cast<std::uint8_t>(month),
                                                    static_cast<std::uint8_t>(day)};
        ASSERT_EQ(std::string(out, put_date_text(stored, out)), printf_date_text(stored))
            << year << " " << month << " " << day;
      }
    }
  }
}

// What is written reads back as the same stored value, over every value a
// load can give.
TEST(ValueText, WrittenTimesAndDatesReadBack) {
  for (std::uint16_t m = 0; m <= kLastMinute; ++m) ASSERT_EQ(parse_time(time_text(m)), m) << m;
  for (std::uint8_t year = 0; year <= 2099 - 1900; ++year) {
    for (std::uint8_t month = 0; month < 12; ++month) {
      for (std::uint8_t day = 0; day < 31; ++day) {
        const std::array<std::uint8_t, 3> stored = {year, month, day};
        ASSERT_EQ(parse_date(date_text(stored)), stored);
      }
    }
  }
  EXPECT_EQ(flag_value_set(flag_text(true)), true);
  EXPECT_EQ(flag_value_set(flag_text(false)), false);
}

}  // namespace
}  // namespace tab
