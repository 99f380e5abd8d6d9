#include <gtest/gtest.h>

#include "format/error.h"
#include "loader/command_line.h"
#include "testsupport/error_of.h"

namespace tab {
namespace {

TEST(LoaderCommandLine, OptionsAndNames) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-a", "-n", "book.dat", "in.txt"},
        std::vector<std::string>{"book.dat", "-an", "in.txt"},
        std::vector<std::string>{"-", "book.dat", "-na", "in.txt", "-"}}) {
    LoaderOptions o = parse_loader_command_line(args);
    EXPECT_TRUE(o.append);
    EXPECT_FALSE(o.keep_backup);
    EXPECT_EQ(o.database, "book.dat");
    EXPECT_EQ(o.input, "in.txt");
  }
  LoaderOptions plain = parse_loader_command_line({"book.dat"});
  EXPECT_FALSE(plain.append);
  EXPECT_TRUE(plain.keep_backup);
  EXPECT_EQ(plain.input, std::nullopt);
  // An empty name is a name (that cannot be opened), not standard input.
  EXPECT_EQ(parse_loader_command_line({"book.dat", ""}).input, "");
}

TEST(LoaderCommandLine, DelimiterOfTheCsv) {
  EXPECT_EQ(parse_loader_command_line({"--csv", "book.dat"}).delimiter, std::nullopt);
  const LoaderOptions o =
      parse_loader_command_line({"book.dat", "--delimiter", ";", "--check", "--csv", "in.csv"});
  EXPECT_EQ(o.delimiter, ';');
  EXPECT_TRUE(o.check);
  EXPECT_EQ(o.input, "in.csv");
  EXPECT_EQ(parse_loader_command_line({"--delimiter=\\t", "--csv", "book.dat"}).delimiter, '\t');
}

TEST(LoaderCommandLine, UsageErrors) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-x", "book.dat"},
           {"a", "b", "c"},
           {},
           {"-a"},
           // The delimiter is the CSV's, one byte that csv_delimiter() takes;
           // the quoting is the dump's.
           {"--delimiter", ";", "book.dat"},
           {"--json", "--delimiter", ";", "book.dat"},
           {"--check", "--delimiter=tab", "book.dat"},
           {"--csv", "--delimiter", "book.dat"},
           {"--csv", "--delimiter", "||", "book.dat"},
           {"--csv", "--delimiter=\"", "book.dat"},
           {"--csv", "--delimiter", ":", "book.dat"},
           {"--csv", "--quote-all", "book.dat"},
       }) {
    EXPECT_EQ(testing::error_of([&] { parse_loader_command_line(args); }),
              "usage: tabfill [-an] <database file> [<input file>]")
        << ::testing::PrintToString(args);
  }
}

}  // namespace
}  // namespace tab
