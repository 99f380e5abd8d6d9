/*
 * Maps lists of column names onto one set of eight field definitions and checks what comes back:
 * field indexes in column order, or the text of the error thrown. Maps that succeed are compared
 * directly, refusals through map_error or error_of. The fields are chosen so that repeated names,
 * fields without data and unhandled types each meet their own rule.
 */
#include "loader/input/column_mapping.h"

#include <gtest/gtest.h>

#include "format/error.h"
#include "testsupport/db_builder.h"
#include "testsupport/error_of.h"

namespace tab {
namespace {

using testsupport::TestField;

std::string map_error(const std::vector<FieldDef>& fields, std::vector<std::string> names,
                      std::size_t count) {
  return testsupport::error_of([&] { map_columns(fields, names, count, 3); });
}

TEST(MapColumns, MessagesOfNamesThatCannotBeMapped) {
  const auto fields = testsupport::field_defs({
      testsupport::text_field("&Name", 0),
      testsupport::text_field("Name", 2),
      {11, 4, kNoDataFlag, 0, "Gap", {}},
      {16, 6, 0, 0, "App16", {}},
      {17, 8, 0, 0, "App17", {}},
      {255, 10, 0, 0, "App255", {}},
      {2, 12, kNoDataFlag, 0, "Twice", {}},
      testsupport::text_field("Twice", 14),
  });
  // Case and '&' don't count in a match, and a repeated name takes the next field of that name:
  // "NAME" gets 0 and "name" gets 1. "twice" passes over field 6, which has no data, and gets 7.
  EXPECT_EQ(map_columns(fields, {"NAME", "name", "twice"}, 3, 1),
            (std::vector<std::size_t>{0, 1, 7}));
  EXPECT_EQ(map_error(fields, {"name", "nope"}, 2), "tabfill(3): can't match field 'nope'");
  EXPECT_EQ(map_error(fields, {""}, 1), "tabfill(3): can't match field ''");
  EXPECT_EQ(map_error(fields, {"gap"}, 1), "tabfill(3): field 'gap' has no data");
  for (const char* app : {"App16", "App17", "App255"}) {
    EXPECT_EQ(map_error(fields, {app}, 1),
              std::string("tabfill(3): field '") + app + "' is not handled by tabfill");
  }
  // "name" and "N&ame" use up fields 0 and 1, so "nAme" matches but finds no field left.
  EXPECT_EQ(map_error(fields, {"name", "Twice", "N&ame", "nAme"}, 4),
            "tabfill(3): field 'nAme' is named more than once");
  EXPECT_EQ(map_error(fields, {"twice", "twice"}, 2),
            "tabfill(3): field 'twice' is named more than once");
  EXPECT_EQ(map_error(fields, {}, 0), "tabfill(3): no field mappings found");
  // The first column that fails is named.
  EXPECT_EQ(map_error(fields, {"twice", "twice", "nope"}, 3),
            "tabfill(3): field 'twice' is named more than once");
  EXPECT_EQ(map_error(fields, {"nope", "twice", "twice"}, 3),
            "tabfill(3): can't match field 'nope'");
  // Skipped, a name that matches no field goes to none; the other refusals
  // stay.
  EXPECT_EQ(map_columns(fields, {"nope", "name", ""}, 3, 1, UnknownNames::kSkip),
            (std::vector<std::size_t>{kSkippedName, 0, kSkippedName}));
  // Skipping must still leave a column that maps, or the load has nothing to fill.
  EXPECT_EQ(testsupport::error_of([&] {
              map_columns(fields, {"nope", "x"}, 2, 3, UnknownNames::kSkip);
            }),
            "tabfill(3): no field mappings found (no column names a field)");
  EXPECT_EQ(testsupport::error_of([&] {
              map_columns(fields, {"nope", "gap"}, 2, 3, UnknownNames::kSkip);
            }),
            "tabfill(3): field 'gap' has no data");
}

}  // namespace
}  // namespace tab
