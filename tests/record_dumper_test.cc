#include "dumper/record_dumper.h"

#include <gtest/gtest.h>

#include <string>

#include "format/field.h"

namespace tab {
namespace {

// The dumper writes times and dates without printf; the texts must be
// those of time_text and date_text for every stored value, also the ones
// outside the valid ranges (more digits than the width).
TEST(RecordDumper, NumberTextsAreThoseOfTheFormat) {
  char out[kNumberTextMax];
  for (unsigned m = 0; m <= 0xFFFF; ++m) {
    auto minutes = static_cast<std::uint16_t>(m);
    ASSERT_EQ(std::string(out, put_time_text(minutes, out)), time_text(minutes)) << m;
  }
  for (unsigned year = 0; year < 256; ++year) {
    for (unsigned month = 0; month < 256; ++month) {
      for (unsigned day : {0u, 8u, 9u, 30u, 98u, 99u, 254u, 255u}) {
        const std::array<std::uint8_t, 3> stored = {static_cast<std::uint8_t>(year),
                                                    static_cast<std::uint8_t>(month),
                                                    static_cast<std::uint8_t>(day)};
        ASSERT_EQ(std::string(out, put_date_text(stored, out)), date_text(stored))
            << year << " " << month << " " << day;
      }
    }
  }
}

}  // namespace
}  // namespace tab
