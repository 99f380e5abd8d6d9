// Faults that the fuzzers and fault-injection tests found, each as the
// smallest case that shows it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/field.h"
#include "loader/category_list.h"
#include "loader/record_builder.h"
#include "testsupport/db_builder.h"

namespace tab {
namespace {

// A byte-sized flag (type 0, not indirect) owns one byte; the byte after it
// is the next slot or, as here, the zero byte at E that empty texts point
// at. Setting a mask bit of the high byte wrote into that byte, so an empty
// text loaded as "\001".
TEST(FoundFaults, ByteSizedFlagStaysInItsByte) {
  const std::vector<testing::FieldSpec> field_list = {testing::text_field("t", 0),
                                                      testing::flag_field("f", 2, 0x0101, 0)};
  std::vector<FieldDef> fields;
  for (const auto& s : field_list) fields.push_back(s.def());
  const std::size_t e = fixed_part_end(fields);
  ASSERT_EQ(e, 3u);
  CategoryList categories;
  categories.close_if_empty();
  std::string body;
  for (const char* flag : {"1", "0"}) {
    SCOPED_TRACE(flag);
    encode_body(fields, e, {0, 1}, {"", flag}, {kNoNote, kNoNote}, categories, 2, body);
    ASSERT_EQ(body.size(), e + 1);
    EXPECT_EQ(body[e], '\0');
    EXPECT_EQ(read_text(fields[0], body), std::string_view());
    EXPECT_EQ(read_flag(fields[1], body), std::string(flag) == "1");
  }
}

}  // namespace
}  // namespace tab
