// The survey of a database, in process, on databases made by the builder:
// the records by kind, the categories, the index entries a load keeps, the
// reasons tabfill refuses the database, and what is kept of a damaged one.
#include "dumper/database_survey.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/db_builder.h"
#include "testsupport/error_of.h"
#include "testsupport/memory_io.h"

namespace tab {
namespace {

DatabaseSurvey survey_database(std::string_view database) {
  MemoryFile file(database);
  return tab::survey_database(file);
}

using testsupport::DbBuilder;

TEST(DatabaseSurvey, CountsEveryKindOfRecord) {
  const DatabaseSurvey s = survey_database(testsupport::every_record_kind_database());
  EXPECT_EQ(s.records, (RecordCounts{.data = 2,
                                     .deleted_data = 1,
                                     .note = 2,
                                     .fielddef = 3,
                                     .category = 1,
                                     .viewpoint = 1,
                                     .application = 1,
                                     .other = 1,
                                     .deleted_other = 5}));
  EXPECT_EQ(s.fields.size(), 4u);  // the deleted definition too
  EXPECT_EQ(s.categories, (std::vector<std::string>{"Work", "Caf\xE9", "\x84rger"}));
  // Per type, the highest number a load keeps + 1: deleted records are
  // left out but for the viewpoint table, the records past the INDEX
  // record are not read, and the load adds its CATEGORY record.
  const IndexEntryCounts& e = s.index_entries;
  EXPECT_EQ(e.count(0), 1u);  // the header's own record
  EXPECT_EQ(e.count(3), 3u);
  EXPECT_EQ(e.count(kTypeCategory), 1u);
  EXPECT_EQ(e.count(kTypeFieldDef), 3u);
  EXPECT_EQ(e.count(kTypeNote), 3u);
  EXPECT_EQ(e.count(kTypeViewpoint), 2u);
  EXPECT_EQ(e.count(kTypeData), 5u);
  EXPECT_EQ(e.count(12), 0u);
  EXPECT_EQ(e.count(20), 1u);
  EXPECT_EQ(e.total(), 19u);
  EXPECT_EQ(free_index_entries(s), 8191 - 19);
  EXPECT_TRUE(s.database_refusals.empty());
  EXPECT_EQ(s.damage, "");
  EXPECT_TRUE(s.loadable());
}

TEST(DatabaseSurvey, CategoryListIsTheLastOneALoadKeeps) {
  const struct {
    std::string name;
    std::string db;
    std::vector<std::string> categories;
  } cases[] = {
      {"none", DbBuilder().bytes(), {}},
      {"empty list", DbBuilder().category("").bytes(), {}},
      {"empty names left out", DbBuilder().category(";a;;b;").bytes(), {"a", "b"}},
      {"up to the zero byte",
       DbBuilder().record(kTypeCategory, 0, std::string("a;b\0c", 5)).bytes(),
       {"a", "b"}},
      {"the last of two", DbBuilder().category("a").category("b;c").bytes(), {"b", "c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(survey_database(c.db).categories, c.categories);
  }
}

TEST(DatabaseSurvey, ReasonsTabfillRefusesTheDatabase) {
  const std::string fields = DbBuilder().fields(testsupport::example_fields()).bytes().substr(29);
  const auto with_kind = [&](std::uint8_t kind) { return DbBuilder(kind).raw(fields).bytes(); };
  const struct {
    std::string name;
    std::string db;
    std::vector<std::string> refusals;
  } cases[] = {
      {"loadable", with_kind('A'), {}},
      {"world time", with_kind('W'), {"world time databases cannot be loaded with tabfill"}},
      {"appointment book without fields",
       DbBuilder('2').note(0, "n").bytes(),
       {"appointment book databases cannot be loaded with tabfill",
        "databases without field definitions cannot be loaded with tabfill"}},
      {"record types above 31, the first named",
       DbBuilder().raw(fields).record(40, 0, "x").record(33, 0, "y").bytes(),
       {"databases with record types above 31 cannot be loaded with tabfill (type 40 at offset " +
        std::to_string(29 + fields.size()) + ")"}},
      {"the header's own record above 31",
       DbBuilder().header_byte(4, 32).raw(fields).record(40, 0, "x").bytes(),
       {"databases with record types above 31 cannot be loaded with tabfill (type 32 of the "
        "database header)"}},
      {"a deleted definition counts",
       DbBuilder().field(testsupport::text_field("a", 0), kDeletedFlag).bytes(),
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DatabaseSurvey s = survey_database(c.db);
    EXPECT_EQ(s.database_refusals, c.refusals);
    EXPECT_EQ(s.loadable(), c.refusals.empty());
  }
}

// A damaged stream keeps what lies before the damage: a record the file
// ends inside is not counted, and without the whole stream no rule of the
// field definitions applies.
TEST(DatabaseSurvey, DamageEndsTheWalk) {
  const std::vector<testsupport::TestField> fields = {testsupport::text_field("a", 0)};
  DbBuilder db;
  db.fields(fields).note(0, "n");
  const std::size_t data_at = db.bytes().size();
  db.data(0, testsupport::DataBody(fields).text(0, "x").bytes());
  DbBuilder bad_length;
  bad_length.fields(fields).record(kTypeNote, 0, "", 0, 5);
  const struct {
    std::string name;
    std::string db;
    RecordCounts records;
    std::size_t fields;
    std::string damage;
  } cases[] = {
      {"cut inside a DATA record",
       db.truncated(db.bytes().size() - 1),
       {.note = 1, .fielddef = 1},
       1,
       "tabspill: read error"},
      {"cut inside the header of a record",
       db.truncated(data_at + 3),
       {.note = 1, .fielddef = 1},
       1,
       "tabspill: read error"},
      {"cut inside the first FIELDDEF", db.truncated(40), {}, 0, "tabspill: read error"},
      {"record length below 6",
       bad_length.bytes(),
       {.fielddef = 1},
       1,
       "tabspill: bad record length 5 at offset 63"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DatabaseSurvey s = survey_database(c.db);
    EXPECT_EQ(s.records, c.records);
    EXPECT_EQ(s.fields.size(), c.fields);
    EXPECT_EQ(s.damage, c.damage);
    EXPECT_TRUE(s.database_refusals.empty());
    EXPECT_FALSE(s.loadable());
  }
  // A file that is not a database of this format is not surveyed.
  EXPECT_EQ(testsupport::error_of([&] { survey_database(db.truncated(20)); }),
            "tabspill: read error");
  EXPECT_EQ(testsupport::error_of([&] { survey_database(DbBuilder().header_byte(11, 2).bytes()); }),
            "tabspill: wrong version of database format");
}

// More entries than the index holds leave a negative room, which a load
// refuses.
TEST(DatabaseSurvey, FreeIndexEntriesGoBelowZero) {
  const DatabaseSurvey s = survey_database(DbBuilder().data(9000, "").bytes());
  EXPECT_EQ(s.index_entries.total(), 9003u);
  EXPECT_EQ(free_index_entries(s), -812);
}

}  // namespace
}  // namespace tab
