/*
 * Checks long_option_value(), which looks for one named option at position i and returns its
 * value, or nullopt if another option stands there or the value is missing or empty. It moves i
 * only when the value is an argument of its own, so that the caller's loop then steps past both.
 * In "--charset=a=b" the first equals sign ends the name.
 */
#include "common/long_option.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tab {
namespace {

TEST(LongOption, ValueSeparateOrAfterAnEqualsSign) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> value;
    std::size_t next;  // where i is left
  } cases[] = {
      {{"--charset", "UTF-8", "db"}, "UTF-8", 1},
      {{"--charset=UTF-8", "db"}, "UTF-8", 0},
      {{"--charset=a=b"}, "a=b", 0},
      {{"--charset"}, std::nullopt, 0},  // no value
      {{"--charset", ""}, std::nullopt, 0},
      {{"--charset="}, std::nullopt, 0},
      {{"--charsets=x"}, std::nullopt, 0},  // another option
      {{"--chars=x"}, std::nullopt, 0},
      {{"--csv", "--charset"}, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::size_t i = 0;
    EXPECT_EQ(long_option_value(c.args, i, "--charset"), c.value);
    EXPECT_EQ(i, c.next);
  }
}

}  // namespace
}  // namespace tab
