// The built tabspill's --info, from outside: the whole text and JSON it
// writes for databases made by the builder, what it keeps of a damaged
// one, and the index entries it counts against those the built tabfill
// writes.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dumper/database_survey.h"
#include "format/bytes.h"
#include "format/layout.h"
#include "tests/e2e_run.h"
#include "testsupport/db_builder.h"
#include "testsupport/run_program.h"

namespace tab::testsupport {
namespace {

// The first lines of the text form: kind, version, size and the heading
// of the records.
std::string text_head(const std::string& kind, std::size_t size) {
  return "kind                    " + kind +
         "\n"
         "version                 2.1\n"
         "size                    " +
         std::to_string(size) +
         " bytes\n"
         "records\n";
}

// The records by kind: the labels of the text form and the keys of the
// JSON, each with its count.
std::vector<std::pair<std::string, std::size_t>> kinds(const RecordCounts& r, bool json) {
  return {{json ? "data" : "DATA", r.data},
          {json ? "deleted_data" : "deleted DATA", r.deleted_data},
          {json ? "note" : "NOTE", r.note},
          {json ? "fielddef" : "FIELDDEF", r.fielddef},
          {json ? "category" : "CATEGORY", r.category},
          {json ? "viewpoint" : "VIEWPOINT", r.viewpoint},
          {json ? "application" : "application-specific", r.application},
          {json ? "other" : "other", r.other},
          {json ? "deleted_other" : "deleted other", r.deleted_other}};
}

// The lines of the records by kind, under the heading "records".
std::string record_lines(const RecordCounts& r) {
  std::string lines;
  for (const auto& [label, count] : kinds(r, false)) {
    lines += "  " + label + std::string(22 - label.size(), ' ') + std::to_string(count) + "\n";
  }
  return lines;
}

// The member of the JSON object with the records by kind.
std::string json_records(const RecordCounts& r) {
  std::string member = "  \"records\": {";
  for (const auto& [key, count] : kinds(r, true)) {
    if (member.back() != '{') member += ", ";
    member += "\"" + key + "\": " + std::to_string(count);
  }
  return member + "},\n";
}

// The first members of the JSON object, up to the records.
std::string json_head(int kind, const std::string& kind_name, std::size_t size) {
  return "{\n"
         "  \"kind\": " +
         std::to_string(kind) +
         ",\n"
         "  \"kind_name\": " +
         kind_name +
         ",\n"
         "  \"version\": \"2.1\",\n"
         "  \"size\": " +
         std::to_string(size) + ",\n";
}

TEST(TabspillInfo, ExampleDatabase) {
  Spill spill;
  const RecordCounts counts{.data = 3,
                            .deleted_data = 1,
                            .note = 2,
                            .fielddef = 12,
                            .category = 1,
                            .viewpoint = 1,
                            .application = 1};
  const std::string db = example_database();
  expect_run(spill.run(db, {"--info"}),
             text_head("65 'A'", db.size()) + record_lines(counts) +
                 "categories              \"Work\", \"Family\", \"Friends\"\n"
                 "fields                  12\n"
                 "index entries           11\n"
                 "free index entries      8180\n"
                 "loadable                yes\n",
             "", 0);
  expect_run(spill.run(db, {"--info", "--json"}),
             json_head(65, "null", db.size()) + json_records(counts) +
                 "  \"categories\": [\"Work\", \"Family\", \"Friends\"],\n"
                 "  \"fields\": 12,\n"
                 "  \"index_entries\": 11,\n"
                 "  \"free_index_entries\": 8180,\n"
                 "  \"loadable\": true,\n"
                 "  \"refusal\": null,\n"
                 "  \"damage\": null\n"
                 "}\n",
             "", 0);
  RunOptions to_full;
  to_full.stdout_path = "/dev/full";
  expect_run(spill.run(db, {"--info"}, to_full), "",
             "tabspill: can't write to standard output: No space left on device\n", 1);
}

// Category names as a dump writes texts (\ooo, or as they are with -s),
// and in JSON converted from the character set named.
TEST(TabspillInfo, EveryKindOfRecordAndCategoriesAbove0x7F) {
  Spill spill;
  const std::string db = every_record_kind_database();
  const RecordCounts counts{.data = 2,
                            .deleted_data = 1,
                            .note = 2,
                            .fielddef = 3,
                            .category = 1,
                            .viewpoint = 1,
                            .application = 1,
                            .other = 1,
                            .deleted_other = 5};
  const std::string records = record_lines(counts);
  const std::string rest =
      "fields                  4\n"
      "index entries           19\n"
      "free index entries      8172\n"
      "loadable                yes\n";
  expect_run(spill.run(db, {"--info"}),
             text_head("65 'A'", db.size()) + records +
                 "categories              \"Work\", \"Caf\\351\", \"\\204rger\"\n" + rest,
             "", 0);
  expect_run(spill.run(db, {"-qs", "--info"}),
             text_head("65 'A'", db.size()) + records +
                 "categories              \"Work\", \"Caf\xE9\", \"\x84rger\"\n" + rest,
             "", 0);
  const auto json = [&](const std::string& categories) {
    return json_head(65, "null", db.size()) + json_records(counts) +
           "  \"categories\": " + categories +
           ",\n"
           "  \"fields\": 4,\n"
           "  \"index_entries\": 19,\n"
           "  \"free_index_entries\": 8172,\n"
           "  \"loadable\": true,\n"
           "  \"refusal\": null,\n"
           "  \"damage\": null\n"
           "}\n";
  };
  expect_run(spill.run(db, {"--info", "--json"}),
             json("[\"Work\", \"Caf\xC3\xA9\", \"\xC2\x84rger\"]"), "", 0);
  expect_run(spill.run(db, {"--info", "--json", "--charset", "CP1252"}),
             json("[\"Work\", \"Caf\xC3\xA9\", \"\xE2\x80\x9Erger\"]"), "", 0);
  expect_run(spill.run(db, {"--json", "--charset=CP850", "--info", "-q"}),
             json("[\"Work\", \"Caf\xC3\x9A\", \"\xC3\xA4rger\"]"), "", 0);
  // A byte the set does not define stops the run before anything is written.
  expect_run(spill.run(DbBuilder().category("a;b\x81").bytes(),
                       {"--info", "--json", "--charset", "CP1252"}),
             "", spill.about_db("category 2: byte 0x81 of its name is not a character of CP1252"),
             1);
  expect_run(spill.run(db, {"--info", "--json", "--charset", "NO-SUCH-SET"}), "",
             "tabspill: unknown character set 'NO-SUCH-SET'\n", 1);
}

TEST(TabspillInfo, DatabaseTabfillRefuses) {
  Spill spill;
  const RecordCounts world_time_kinds{.fielddef = 11, .category = 1};
  const RecordCounts refused_kinds{.application = 1};
  const std::string db = DbBuilder('W').fields(example_fields()).category("Z\xFCrich").bytes();
  expect_run(spill.run(db, {"--info"}),
             text_head("87 'W' (world time)", db.size()) + record_lines(world_time_kinds) +
                 "categories              \"Z\\374rich\"\n"
                 "fields                  11\n"
                 "index entries           3\n"
                 "free index entries      8188\n"
                 "loadable                no\n"
                 "refusal                 world time databases cannot be loaded with tabfill\n",
             "", 0);
  expect_run(spill.run(db, {"--info", "--json"}),
             json_head(87, "\"world time\"", db.size()) + json_records(world_time_kinds) +
                 "  \"categories\": [\"Z\xC3\xBCrich\"],\n"
                 "  \"fields\": 11,\n"
                 "  \"index_entries\": 3,\n"
                 "  \"free_index_entries\": 8188,\n"
                 "  \"loadable\": false,\n"
                 "  \"refusal\": \"world time databases cannot be loaded with tabfill\",\n"
                 "  \"damage\": null\n"
                 "}\n",
             "", 0);
  // Every reason has its line; the JSON names the first.
  const std::string refused = DbBuilder('2').record(40, 0, "x").bytes();
  expect_run(spill.run(refused, {"--info"}),
             text_head("50 '2' (appointment book)", refused.size()) + record_lines(refused_kinds) +
                 "categories              none\n"
                 "fields                  0\n"
                 "index entries           2\n"
                 "free index entries      8189\n"
                 "loadable                no\n"
                 "refusal                 appointment book databases cannot be loaded with "
                 "tabfill\n"
                 "refusal                 databases with record types above 31 cannot be "
                 "loaded with tabfill (type 40 at offset 29)\n"
                 "refusal                 databases without field definitions cannot be "
                 "loaded with tabfill\n",
             "", 0);
  expect_run(spill.run(refused, {"--info", "--json"}),
             json_head(50, "\"appointment book\"", refused.size()) + json_records(refused_kinds) +
                 "  \"categories\": [],\n"
                 "  \"fields\": 0,\n"
                 "  \"index_entries\": 2,\n"
                 "  \"free_index_entries\": 8189,\n"
                 "  \"loadable\": false,\n"
                 "  \"refusal\": \"appointment book databases cannot be loaded with tabfill\",\n"
                 "  \"damage\": null\n"
                 "}\n",
             "", 0);
}

// A cut or damaged database: the survey up to the damage, then the
// damage in the words of every other run, and exit status 1.
TEST(TabspillInfo, CutOrDamagedDatabase) {
  Spill spill;
  const RecordCounts cut_kinds{.note = 1, .fielddef = 1, .category = 1};
  const RecordCounts bad_kinds{.note = 1};
  const std::vector<TestField> fields = {text_field("a", 0)};
  DbBuilder db;
  db.fields(fields).category("x").note(0, "n");
  db.data(0, DataBody(fields).text(0, "v").bytes());
  const std::string cut = db.truncated(db.bytes().size() - 2);
  expect_run(spill.run(cut, {"--info"}),
             text_head("65 'A'", cut.size()) + record_lines(cut_kinds) +
                 "categories              \"x\"\n"
                 "fields                  1\n"
                 "index entries           4\n"
                 "free index entries      8187\n"
                 "loadable                no\n"
                 "damage                  read error: " +
                 spill.db_path + "\n",
             spill.about_db("read error"), 1);
  expect_run(spill.run(cut, {"--info", "--json"}),
             json_head(65, "null", cut.size()) + json_records(cut_kinds) +
                 "  \"categories\": [\"x\"],\n"
                 "  \"fields\": 1,\n"
                 "  \"index_entries\": 4,\n"
                 "  \"free_index_entries\": 8187,\n"
                 "  \"loadable\": false,\n"
                 "  \"refusal\": null,\n"
                 "  \"damage\": \"read error: " +
                 spill.db_path +
                 "\"\n"
                 "}\n",
             spill.about_db("read error"), 1);
  // A record length below 6, and no field definition before it: that
  // rule waits for the whole stream.
  const std::string bad = DbBuilder().note(0, "n").record(kTypeNote, 1, "", 0, 3).bytes();
  expect_run(spill.run(bad, {"--info"}),
             text_head("65 'A'", bad.size()) + record_lines(bad_kinds) +
                 "categories              none\n"
                 "fields                  0\n"
                 "index entries           3\n"
                 "free index entries      8188\n"
                 "loadable                no\n"
                 "damage                  bad record length 3 at offset 36: " +
                 spill.db_path + "\n",
             spill.about_db("bad record length 3 at offset 36"), 1);
  // A file that is not a database of this format is not surveyed.
  expect_run(spill.run(db.truncated(20), {"--info"}), "", spill.about_db("read error"), 1);
  expect_run(spill.run("hcX", {"--info", "--json"}), "", spill.about_db("not a valid database"), 1);
}

// The value of a number member of the JSON object.
long json_number(const std::string& json, const std::string& key) {
  const std::string member = "\"" + key + "\": ";
  const std::size_t at = json.find(member);
  EXPECT_NE(at, std::string::npos) << key;
  return at == std::string::npos ? -1 : std::stol(json.substr(at + member.size()));
}

// The index entries of a database the built tabfill wrote: the count of
// its header, which its INDEX record holds as many entries as.
std::size_t written_entries(const std::string& path) {
  const std::string loaded = read_file(path);
  const DatabaseHeader header = DatabaseHeader::from(loaded);
  const RecordHeader index =
      decode_record_header(std::string_view(loaded).substr(header.index_offset()));
  EXPECT_EQ(index.type, kTypeIndex);
  EXPECT_EQ(index.body_length(), kIndexEntrySize * header.index_count());
  return header.index_count();
}

// index_entries is what a load with -a that adds no record writes, and
// every record it adds takes one entry more: the -o dump of the database
// appended (no note is written) adds one per live DATA record.
TEST(TabspillInfo, IndexEntriesAreWhatALoadWrites) {
  DbBuilder gaps;
  gaps.fields(example_fields()).header_byte(4, 3).header_byte(8, 7);  // own record: type 3, 7
  gaps.note(5, "n").data(9, DataBody(example_fields()).note(10, 5).bytes());
  gaps.data(20, "", kDeletedFlag).record(25, 4, "app").record(25, 9, "gone", kDeletedFlag);
  const std::vector<std::pair<std::string, std::string>> databases = {
      {"example", example_database()},
      {"every kind of record", every_record_kind_database()},
      {"numbers with gaps", gaps.bytes()},
      {"no records", DbBuilder().fields(example_fields()).bytes()},
  };
  TempDir dir;
  const std::string db = dir.file("db.dat"), copy = dir.file("copy.dat"), text = dir.file("in.txt");
  for (const auto& [label, bytes] : databases) {
    SCOPED_TRACE(label);
    write_file(db, bytes);
    const RunResult info = run_program(TABSPILL_BIN, {"--info", "--json", db});
    ASSERT_EQ(info.exit_status, 0) << info.err;
    const long entries = json_number(info.out, "index_entries");
    EXPECT_EQ(json_number(info.out, "free_index_entries"), 8191 - entries);

    write_file(text, run_program(TABSPILL_BIN, {"--header", db}).out);
    write_file(copy, bytes);
    ASSERT_EQ(run_program(TABFILL_BIN, {"-a", "-n", copy, text}).exit_status, 0);
    EXPECT_EQ(static_cast<long>(written_entries(copy)), entries);
    // The loaded database keeps the same.
    EXPECT_EQ(
        json_number(run_program(TABSPILL_BIN, {"--info", "--json", copy}).out, "index_entries"),
        entries);

    write_file(text, run_program(TABSPILL_BIN, {"-q", "-o", db}).out);
    write_file(copy, bytes);
    ASSERT_EQ(run_program(TABFILL_BIN, {"-a", "-n", copy, text}).exit_status, 0);
    EXPECT_EQ(static_cast<long>(written_entries(copy)), entries + json_number(info.out, "data"));
  }
}

}  // namespace
}  // namespace tab::testsupport
