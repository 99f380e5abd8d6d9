#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dumper/command_line.h"
#include "format/error.h"
#include "testsupport/error_of.h"

namespace tab {
namespace {

TEST(DumperCommandLine, OptionGroupsAreEquivalent) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-nq", "a.dat"}, std::vector<std::string>{"-n", "-q", "a.dat"},
        std::vector<std::string>{"-", "-qn", "a.dat"},
        std::vector<std::string>{"-q", "-", "-n", "a.dat"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const DumpOptions o = parse_dumper_command_line(args);
    EXPECT_FALSE(o.header_line);
    EXPECT_FALSE(o.warnings);
    EXPECT_TRUE(o.note_fields);
    EXPECT_FALSE(o.raw_8bit);
    EXPECT_FALSE(o.wrap);
    EXPECT_EQ(o.database, "a.dat");
  }
}

TEST(DumperCommandLine, DelimiterAndQuoteAllShapeTheCsv) {
  const DumpOptions comma = parse_dumper_command_line({"--csv", "a.dat"});
  EXPECT_EQ(comma.delimiter, std::nullopt);
  EXPECT_FALSE(comma.quote_all);
  const DumpOptions semicolon =
      parse_dumper_command_line({"--quote-all", "--delimiter", ";", "--csv", "-q", "a.dat"});
  EXPECT_EQ(semicolon.delimiter, ';');
  EXPECT_TRUE(semicolon.quote_all);
  EXPECT_EQ(semicolon.database, "a.dat");
  EXPECT_EQ(parse_dumper_command_line({"--header", "--csv", "--delimiter=tab", "a.dat"}).delimiter,
            '\t');
}

TEST(DumperCommandLine, UsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"a.dat", "b.dat"},
      {"a.dat", "-n"},
      {"-x", "a.dat"},
      {"-nqz", "a.dat"},
      {"-n"},
      // The delimiter and the quoting are the CSV's; a delimiter is one
      // byte that csv_delimiter() takes.
      {"--delimiter", ";", "a.dat"},
      {"--json", "--delimiter=;", "a.dat"},
      {"--fields", "--csv", "--delimiter", ";", "a.dat"},
      {"--quote-all", "a.dat"},
      {"--header", "--quote-all", "a.dat"},
      {"--json", "--quote-all", "a.dat"},
      {"--csv", "--delimiter", "a.dat"},
      {"--csv", "--delimiter=", "a.dat"},
      {"--csv", "--delimiter", ";;", "a.dat"},
      {"--csv", "--delimiter", "\"", "a.dat"},
      {"--csv", "--delimiter", "0", "a.dat"},
      {"--csv", "--quote-all=yes", "a.dat"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_EQ(testing::error_of([&] { parse_dumper_command_line(args); }),
              "usage: tabspill [-noqsw] file");
  }
}

}  // namespace
}  // namespace tab
