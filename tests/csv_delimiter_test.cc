#include "common/csv_delimiter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tab {
namespace {

TEST(CsvDelimiter, OneAsciiByteOrTheNameOfTab) {
  const std::pair<std::string, std::optional<char>> cases[] = {
      {";", ';'},
      {"|", '|'},
      {",", ','},
      {" ", ' '},
      {"~", '~'},
      {"x", 'x'},
      {"tab", '\t'},
      {"\\t", '\t'},
      {"\t", '\t'},
      // A quote, CR and LF end values; digits, '-' and ':' are bytes of
      // the unquoted flags, times and dates.
      {"\"", std::nullopt},
      {"\r", std::nullopt},
      {"\n", std::nullopt},
      {"0", std::nullopt},
      {"9", std::nullopt},
      {"-", std::nullopt},
      {":", std::nullopt},
      // Not one byte of printable ASCII or a tab.
      {"", std::nullopt},
      {";;", std::nullopt},
      {"TAB", std::nullopt},
      {"\\", '\\'},
      {"\\;", std::nullopt},
      {"\xC2\xA7", std::nullopt},
      {"\xA7", std::nullopt},
      {"\x7F", std::nullopt},
      {"\x1F", std::nullopt},
      {std::string(1, '\0'), std::nullopt},
  };
  for (const auto& [value, delimiter] : cases) {
    SCOPED_TRACE(value);
    EXPECT_EQ(csv_delimiter(value), delimiter);
  }
}

}  // namespace
}  // namespace tab
