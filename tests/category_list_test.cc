#include "loader/records/category_list.h"

#include <gtest/gtest.h>

#include "format/error.h"
#include "testsupport/error_of.h"

namespace tab {
namespace {

std::string add_error(CategoryList& list, const std::string& v) {
  return testsupport::error_of([&] { list.add(v); });
}

TEST(CategoryList, AddsNewNamesOnce) {
  CategoryList list;
  list.close_if_empty();
  EXPECT_EQ(list.text(), ";;");
  EXPECT_EQ(list.record_body(), std::string("\0", 1));
  list.add("");
  EXPECT_EQ(list.text(), ";;");
  list.add("Work;Home;");
  EXPECT_EQ(list.text(), ";Work;Home;");
  list.add("home;Work");  // known names are matched case-sensitively
  EXPECT_EQ(list.text(), ";Work;Home;home;");
  EXPECT_EQ(list.record_body(), std::string("Work;Home;home\0", 15));
}

TEST(CategoryList, StartsFromExistingBody) {
  CategoryList list;
  list.start_from_body(std::string("Work;Family\0junk", 16));
  list.close_if_empty();
  EXPECT_EQ(list.text(), ";Work;Family;");
  list.add("Family;Friends");
  EXPECT_EQ(list.text(), ";Work;Family;Friends;");
  // Names met before the list started anew are looked for in the new one.
  list.start_from_body(std::string("Home\0", 5));
  list.add("Work;Home;Family;;");
  EXPECT_EQ(list.text(), ";Home;Work;Family;;");
  // The empty name is in a list of none, and not once a name is added.
  CategoryList empty;
  empty.close_if_empty();
  empty.add(";");
  empty.add("a");
  empty.add(";");
  EXPECT_EQ(empty.text(), ";a;;");
}

TEST(CategoryList, Limits) {
  // A list of 257 characters is the longest new names may make.
  CategoryList list;
  list.close_if_empty();
  list.add(std::string(253, 'a'));
  EXPECT_EQ(list.text().size(), 255u);
  list.add("b");
  EXPECT_EQ(list.text().size(), 257u);
  EXPECT_EQ(add_error(list, "c"), "too many categories");
  EXPECT_EQ(add_error(list, "b"), "");  // known names need no room

  CategoryList fresh;
  fresh.close_if_empty();
  EXPECT_EQ(add_error(fresh, std::string(254, 'a')), "too many categories");

  // A long existing list is kept; only new names are refused.
  CategoryList old;
  old.start_from_body(std::string(300, 'x') + ";y");
  EXPECT_EQ(add_error(old, "y"), "");
  EXPECT_EQ(add_error(old, "z"), "too many categories");
  EXPECT_EQ(old.text().size(), 304u);
}

}  // namespace
}  // namespace tab
