/*
 * Runs derive_names over a table of database names and compares the names it gives the new file
 * and the backup.
 */
#include "loader/run/prepared_load.h"

#include <gtest/gtest.h>

namespace tab {
namespace {

TEST(DeriveNames, FromLastDotUnlessASeparatorComesFirst) {
  struct Case {
    std::string db, new_name, backup;
  };
  // The last dot of "data.d/list" lies before the separator, so the suffix is added, not swapped.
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
