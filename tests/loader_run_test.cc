/*
 * Checks how parse_command_line() sorts arguments into LoaderOptions, and how derive_names() makes
 * the names of the new file and the backup from the database name. Every usage mistake listed here
 * gives the same one-line usage message.
 */
#include "loader/loader_run.h"

#include <gtest/gtest.h>

#include "format/error.h"

namespace tab {
namespace {

TEST(CommandLine, OptionsAndNames) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-a", "-n", "book.dat", "in.txt"},
        std::vector<std::string>{"book.dat", "-an", "in.txt"},
        std::vector<std::string>{"-", "book.dat", "-na", "in.txt", "-"}}) {
    LoaderOptions o = parse_command_line(args);
    EXPECT_TRUE(o.append);
    EXPECT_FALSE(o.keep_backup);
    EXPECT_EQ(o.database, "book.dat");
    // The flag, not the text of the input name, tells whether an input was named.
    EXPECT_TRUE(o.has_input);
    EXPECT_EQ(o.input, "in.txt");
  }
  LoaderOptions plain = parse_command_line({"book.dat"});
  EXPECT_FALSE(plain.append);
  EXPECT_TRUE(plain.keep_backup);
  EXPECT_FALSE(plain.has_input);
}

TEST(CommandLine, UsageErrors) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-x", "book.dat"}, std::vector<std::string>{"a", "b", "c"},
        std::vector<std::string>{}, std::vector<std::string>{"-a"}}) {
    try {
      parse_command_line(args);
      // Without this, a list that is wrongly accepted would throw nothing and the test would pass.
      ADD_FAILURE() << "accepted " << args.size() << " arguments";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "usage: tabfill [-an] <database file> [<input file>]");
    }
  }
}

// The text from the last dot on is replaced, but only if no '/' or '\\' follows that dot;
// otherwise the ending is appended. In "data.d/list" the dot belongs to the directory, giving
// "data.d/list.new", while "a.b.c" loses only ".c".
TEST(DeriveNames, FromLastDotUnlessASeparatorComesFirst) {
  struct Case {
    std::string db, new_name, backup;
  };
  const Case cases[] = {
      {"PHONES.DAT", "PHONES.new", "PHONES.bak"},
      {"data.d/list", "data.d/list.new", "data.d/list.bak"},
      {"data.d\\list", "data.d\\list.new", "data.d\\list.bak"},
      {"list", "list.new", "list.bak"},
      {"a.b.c", "a.b.new", "a.b.bak"},
      {".db", ".new", ".bak"},
  };
  for (const Case& c : cases) {
    DerivedNames n = derive_names(c.db);
    EXPECT_EQ(n.new_name, c.new_name) << c.db;
    EXPECT_EQ(n.backup_name, c.backup) << c.db;
  }
}

}  // namespace
}  // namespace tab
