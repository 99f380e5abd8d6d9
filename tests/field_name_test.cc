/*
 * Checks how the names in a header line or the keys of JSON input find their fields. Everything
 * rests on one rule, names_match: two names are the same if their first 20 characters agree once
 * '&' and case are ignored. Fields that match each other form a group, and a group's columns are
 * dealt out to its members, while each field also gets a key of its own for JSON. The tests build
 * small field tables, turn them into definitions with field_defs, and compare results as positions
 * in that table. Fields a load refuses keep their positions but belong to no group and have no
 * key.
 */
#include "format/field_name.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "testsupport/db_builder.h"

namespace tab {
namespace {

using testsupport::note_field;
using testsupport::TestField;
using testsupport::text_field;

// A name of 21 bytes fills its room in the entry: no zero byte ends it.
const std::string kLong20 = "ABCDEFGHIJKLMNOPQRST";
// Differs from kLong20 only after the 20th character, so the two names match and fields with them
// share a group. It is built from kLong20 at start-up and has to stay below it.
const std::string kLong21 = kLong20 + "U";

// A text field that a load refuses because it has no data. Its name still counts in one way: a
// column that matches nothing but refused fields is reported as kRefusedField, not as kNoMatch.
TestField no_data_text(std::string name) {
  return {2, 40, kNoDataFlag, 0, std::move(name), {}};
}

TEST(NamesMatch, Rules) {
  struct Case {
    const char* header;
    const char* field;
    bool match;
  };
  // The cut at 20 works on both sides, so the 23 characters ending in XYZ match. In the last case
  // the first 20 are 19 letters and the '&'; the 't' is cut off, and 19 letters do not match 20.
  const Case cases[] = {
      {"phone", "&Phone", true},
      {"PHONE", "Ph&one", true},
      {"ph&one", "Phone", true},
      {"phones", "Phone", false},
      {"", "&", true},
      {"", "a", false},
      {"abcdefghijklmnopqrstXYZ", "abcdefghijklmnopqrst", true},
      // The 20 characters are taken before the '&' are removed.
      {"abcdefghijklmnopqrs&t", "abcdefghijklmnopqrst", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(names_match(c.header, c.field), c.match) << c.header << " / " << c.field;
  }
}

// The name written for a column has to lead back to the same field when it is read, so the marks
// go only where the shorter name still matches.
TEST(ColumnName, WithoutMarksUnlessThatNamesOtherFields) {
  EXPECT_EQ(column_name("&Name"), "Name");
  EXPECT_EQ(column_name("C&all &time"), "Call time");
  EXPECT_EQ(column_name(""), "");
  // Without its '&' the 21st byte would count: the whole name stays.
  EXPECT_EQ(column_name("&" + kLong20), "&" + kLong20);
  // Here the '&' is the 21st character and lies beyond the cut, so dropping it changes nothing in
  // the match.
  EXPECT_EQ(column_name(kLong20 + "&"), kLong20);
}

TEST(MapHeaderNames, ColumnsGoToTheirGroupByOccurrence) {
  using Kind = HeaderNameFault::Kind;
  struct Case {
    const char* label;
    std::vector<TestField> fields;
    std::vector<std::string> names;
    std::vector<std::size_t> mapped;  // when no fault
    // Kind, column and field. The field is compared even in cases that leave it out, where it has
    // to equal the default of the struct.
    std::optional<HeaderNameFault> fault;
    // kSkip spares only names that match no field at all. A refused field or a group named too
    // often stays a fault.
    UnknownNames unknown = UnknownNames::kRefuse;
  };
  constexpr std::size_t kSkip = kSkippedName;
  // Two groups: fields 0 and 2, and field 1 alone.
  const std::vector<TestField> marks = {text_field("&A", 0), text_field("B", 2),
                                        text_field("a", 4)};
  // With as many columns as members, a group is filled in table order, notes included. With fewer,
  // text fields go first: two columns for text, note, text map to 0 and 2. In "named more than
  // once", "A" and "a" use up fields 0 and 2, so "&a" in column 3 is the fault.
  const Case cases[] = {
      {"marks", marks, {"A", "B", "a"}, {0, 1, 2}, {}},
      {"by occurrence, not by spelling", marks, {"a", "b", "A"}, {0, 1, 2}, {}},
      {"other groups between", marks, {"b", "a", "A"}, {1, 0, 2}, {}},
      {"a group named once", marks, {"a"}, {0}, {}},
      {"named more than once", marks, {"A", "a", "b", "&a"}, {}, {{Kind::kNamedMoreThanOnce, 3}}},
      {"identical names", {text_field("X", 0), text_field("X", 2)}, {"x", "X"}, {0, 1}, {}},
      {"21 bytes beside their first 20",
       {text_field(kLong21, 0), text_field(kLong20, 2)},
       {kLong21, kLong20},
       {0, 1},
       {}},
      {"a no-data field is no member", {no_data_text("A"), text_field("A", 0)}, {"a"}, {1}, {}},
      {"nor named twice",
       {no_data_text("A"), text_field("A", 0)},
       {"a", "A"},
       {},
       {{Kind::kNamedMoreThanOnce, 1}}},
      {"every field of a group: table order",
       {note_field("A", 0), text_field("A", 2)},
       {"A", "A"},
       {0, 1},
       {}},
      // As a dump without note fields names them.
      {"fewer columns: notes last",
       {text_field("A", 0), note_field("A", 2), text_field("A", 4)},
       {"A", "A"},
       {0, 2},
       {}},
      {"only notes", {note_field("N", 0), note_field("n", 2)}, {"n"}, {0}, {}},
      {"matches only refused fields",
       {text_field("A", 0), no_data_text("Gap"), {16, 2, 0, 0, "gap", {}}},
       {"a", "GAP"},
       {},
       {{Kind::kRefusedField, 1, 1}}},
      {"no match", marks, {"A", "C"}, {}, {{Kind::kNoMatch, 1}}},
      {"empty name", marks, {""}, {}, {{Kind::kNoMatch, 0}}},
      // Skipped names go to no field and count in no group.
      {"skipped", marks, {"C", "a", "", "A"}, {kSkip, 0, kSkip, 2}, {}, UnknownNames::kSkip},
      {"every name skipped", marks, {"C", "D"}, {kSkip, kSkip}, {}, UnknownNames::kSkip},
      {"a refused field is not skipped",
       {text_field("A", 0), no_data_text("Gap")},
       {"x", "gap"},
       {},
       {{Kind::kRefusedField, 1, 1}},
       UnknownNames::kSkip},
      {"nor a group named too often",
       marks,
       {"A", "x", "a", "a"},
       {},
       {{Kind::kNamedMoreThanOnce, 3}},
       UnknownNames::kSkip},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const HeaderMapping m = map_header_names(testsupport::field_defs(c.fields), c.names, c.unknown);
    // Has to stop the test on a difference, since the lines below read through both faults.
    ASSERT_EQ(m.fault.has_value(), c.fault.has_value());
    if (c.fault) {
      EXPECT_EQ(m.fault->kind, c.fault->kind);
      EXPECT_EQ(m.fault->column, c.fault->column);
      EXPECT_EQ(m.fault->field, c.fault->field);
    } else {
      EXPECT_EQ(m.fields, c.mapped);
    }
  }
}

TEST(NameGroups, FieldsALoadTakesWhoseNamesMatch) {
  const NameGroups g = name_groups(testsupport::field_defs(
      {text_field("&A", 0), no_data_text("a"), text_field("B", 2), note_field("a", 4)}));
  // Groups stand in the order of their first member. The note joins the group of its name, and the
  // field without data is in none.
  EXPECT_EQ(g.groups, (std::vector<std::vector<std::size_t>>{{0, 3}, {2}}));
  // The same grouping looked up by field: one entry for each position of the table, with kNone for
  // the refused field.
  EXPECT_EQ(g.group_of, (std::vector<std::size_t>{0, NameGroups::kNone, 1, 0}));
}

TEST(FieldKeys, EveryFieldALoadTakesHasItsOwn) {
  struct Case {
    const char* label;
    std::vector<TestField> fields;
    // Field table position and key of the fields a load takes.
    std::vector<std::pair<std::size_t, std::string>> keys;
  };
  // A field alone in its group drops its marks. Members of a larger group keep their whole names,
  // and only names spelled alike are numbered: in X, x, X, X the "x" does not count, so the last
  // is "X#3". In the next case the second X would be "X#2", but that is the key of the third
  // field, so it moves on to "X#3".
  const Case cases[] = {
      {"alone: without marks",
       {text_field("&Name", 0), text_field("C&all", 2)},
       {{0, "Name"}, {1, "Call"}}},
      {"matching: whole names",
       {text_field("&Home", 0), text_field("H&OME", 2)},
       {{0, "&Home"}, {1, "H&OME"}}},
      {"identical: numbered",
       {text_field("X", 0), text_field("x", 2), text_field("X", 4), text_field("X", 6)},
       {{0, "X"}, {1, "x"}, {2, "X#2"}, {3, "X#3"}}},
      {"a number another field's name takes is skipped",
       {text_field("X", 0), text_field("X", 2), text_field("&X#2", 4)},
       {{0, "X"}, {1, "X#3"}, {2, "X#2"}}},
      {"a refused field has none",
       {no_data_text("X"), text_field("X", 0), {16, 2, 0, 0, "&X", {}}},
       {{1, "X"}}},
      {"notes count", {note_field("A", 0), text_field("A", 2)}, {{0, "A"}, {1, "A#2"}}},
      {"21 bytes", {text_field("&" + kLong20, 0)}, {{0, "&" + kLong20}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::pair<std::size_t, std::string>> keys;
    for (const FieldKey& k : field_keys(testsupport::field_defs(c.fields))) {
      keys.emplace_back(k.field, k.key);
    }
    // Compares the order and the number of keys as well, so a key for a refused field would show
    // up here.
    EXPECT_EQ(keys, c.keys);
  }
}

TEST(MapJsonKey, ItsKeyOrTheFirstFieldOfItsName) {
  // The keys of this table are "A" for field 0, "A#2" for field 1 and "b" for field 3.
  const std::vector<FieldDef> fields = testsupport::field_defs(
      {note_field("A", 0), text_field("A", 2), no_data_text("B"), text_field("b", 4)});
  const std::vector<FieldKey> keys = field_keys(fields);
  const struct {
    std::string key;
    // "a" and "&a" are no keys, so they go by name to the first field of the group, even though it
    // is a note. "B" passes over the refused field 2 and reaches field 3.
    std::size_t field;
  } cases[] = {{"A", 0}, {"A#2", 1}, {"a", 0}, {"&a", 0}, {"B", 3}, {"b", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const HeaderMapping m = map_json_key(fields, keys, c.key);
    EXPECT_FALSE(m.fault.has_value());
    EXPECT_EQ(m.fields, std::vector<std::size_t>{c.field});
  }
  // The "#3" is part of the name being looked up, so this is neither a key nor a name that matches
  // "A".
  const HeaderMapping none = map_json_key(fields, keys, "A#3");
  ASSERT_TRUE(none.fault.has_value());
  EXPECT_EQ(none.fault->kind, HeaderNameFault::Kind::kNoMatch);
  const HeaderMapping skipped = map_json_key(fields, keys, "A#3", UnknownNames::kSkip);
  EXPECT_FALSE(skipped.fault.has_value());
  EXPECT_EQ(skipped.fields, std::vector<std::size_t>{kSkippedName});
  // With its only field refused, this table has no keys, and "gap" can be found by name alone.
  // Skipping unknown names does not hide that it names a refused field.
  const std::vector<FieldDef> refused = testsupport::field_defs({no_data_text("Gap")});
  for (const UnknownNames unknown : {UnknownNames::kRefuse, UnknownNames::kSkip}) {
    const HeaderMapping gap = map_json_key(refused, field_keys(refused), "gap", unknown);
    ASSERT_TRUE(gap.fault.has_value());
    EXPECT_EQ(gap.fault->kind, HeaderNameFault::Kind::kRefusedField);
  }
}

}  // namespace
}  // namespace tab
