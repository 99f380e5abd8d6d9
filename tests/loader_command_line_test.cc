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

TEST(LoaderCommandLine, UsageErrors) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-x", "book.dat"}, std::vector<std::string>{"a", "b", "c"},
        std::vector<std::string>{}, std::vector<std::string>{"-a"}}) {
    EXPECT_EQ(testing::error_of([&] { parse_loader_command_line(args); }),
              "usage: tabfill [-an] <database file> [<input file>]")
        << args.size() << " arguments";
  }
}

}  // namespace
}  // namespace tab
