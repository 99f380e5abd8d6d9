#include "dumper/record_dumper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "dumper/spill_run.h"
#include "format/bytes.h"
#include "format/error.h"
#include "format/field.h"
#include "format/value_text.h"
#include "testsupport/db_builder.h"
#include "testsupport/error_of.h"
#include "testsupport/memory_dump.h"
#include "testsupport/memory_io.h"

namespace tab {
namespace {

using Dump = testsupport::MemoryDump;

Dump dump(std::string_view database, const DumpOptions& options = {.warnings = false}) {
  return testsupport::dump_in_memory(options, database);
}

// The offsets where a record ends, walked by the lengths in the headers,
// with the number of live DATA records before each; the stream's INDEX
// record, when there is one, is the last boundary. Also the end of the
// last FIELDDEF record.
struct RecordEnds {
  std::map<std::size_t, std::size_t> data_before;
  std::size_t fields_end = 0;
};

RecordEnds record_ends(const std::string& db) {
  RecordEnds r;
  r.data_before[kDatabaseHeaderSize] = 0;
  std::size_t data = 0;
  for (std::size_t at = kDatabaseHeaderSize; at + kRecordHeaderSize <= db.size();) {
    auto type = byte_at(db, at);
    if (type == kTypeIndex) break;
    if (type == kTypeData && (byte_at(db, at + 1) & kDeletedFlag) == 0) ++data;
    at += get_u16(db.data() + at + 2);
    r.data_before[at] = data;
    if (type == kTypeFieldDef) r.fields_end = at;
  }
  return r;
}

std::string every_kind_database() {
  const auto fs = testsupport::every_type_fields();
  testsupport::DbBuilder db;
  db.fields(fs).category("Work;Home").viewpoint();
  db.note(0, "first note").note(1, "gone", kDeletedFlag);
  db.record(3, 0, "other").record(20, 0, "application");
  db.data(
      0,
      testsupport::DataBody(fs).text(2, "a").time(8, 570).date(9, 1994, 7, 5).note(12, 0).bytes());
  db.data(1, testsupport::DataBody(fs).text(2, "deleted").bytes(), kDeletedFlag);
  db.data(
      2, testsupport::DataBody(fs).text(7, "Work").no_time(8).no_date(9).note(12, kNoNote).bytes());
  db.index(4);
  return db.bytes();
}

// A file that ends inside a record, whatever its kind, is a read error
// after the lines written so far; only a cut between records (or past
// the start of the INDEX record) gives a complete dump of the records
// before it. Once the field definitions are all there, what is written
// is the beginning of the dump of the whole file.
TEST(RecordDumper, EveryCutInsideARecordIsAReadError) {
  for (const std::string& db : {testsupport::example_database(), every_kind_database()}) {
    const std::string full = dump(db).out;
    const RecordEnds record = record_ends(db);
    const auto& ends = record.data_before;
    const std::size_t last_end = ends.rbegin()->first;
    for (std::size_t n = kDatabaseHeaderSize; n <= db.size(); ++n) {
      SCOPED_TRACE(n);
      Dump d = dump(db.substr(0, n));
      if (n >= record.fields_end) {
        EXPECT_EQ(full.substr(0, d.out.size()), d.out);
      }
      auto end = ends.find(n);
      if (end == ends.end() && n < last_end + kRecordHeaderSize) {
        EXPECT_EQ(d.error, "tabspill: read error");
        continue;
      }
      EXPECT_EQ(d.error, "");
      const std::size_t lines = std::count(d.out.begin(), d.out.end(), '\n');
      EXPECT_EQ(lines, 1 + (end == ends.end() ? ends.rbegin()->second : end->second));
    }
  }
}

// A record whose header or body lies across the end of the 256 KiB read
// window (the first one begins where the records do) is read whole; a
// file that ends inside that header is a read error.
TEST(RecordDumper, RecordsAcrossTheEndOfTheReadWindow) {
  const std::vector<testsupport::TestField> fs = {testsupport::text_field("name", 0)};
  const std::size_t window_end = kDatabaseHeaderSize + 256 * 1024;
  for (std::size_t before = 0; before <= 2 * kRecordHeaderSize; ++before) {
    SCOPED_TRACE(before);
    testsupport::DbBuilder db;
    db.fields(fs);
    // Other records up to `before` bytes short of the window's end.
    for (std::uint16_t i = 0; db.bytes().size() < window_end - before; ++i) {
      const std::size_t room = window_end - before - db.bytes().size() - kRecordHeaderSize;
      db.record(3, i, std::string(std::min<std::size_t>(room, 60000), 'f'));
    }
    ASSERT_EQ(db.bytes().size(), window_end - before);
    db.data(0, testsupport::DataBody(fs).text(0, "across").bytes());
    db.data(1, testsupport::DataBody(fs).text(0, "after").bytes());
    EXPECT_EQ(dump(db.bytes()).out, "\"name\"\n\"across\"\n\"after\"\n");
    for (std::size_t cut = 1; cut < kRecordHeaderSize; ++cut) {
      EXPECT_EQ(dump(db.bytes().substr(0, window_end - before + cut)).error,
                "tabspill: read error");
    }
  }
}

// Times and dates that no load gives are written as no value, with one
// warning for the first record that holds one, so that the dump loads.
TEST(RecordDumper, UnloadableTimesAndDatesAreWrittenAsNoValue) {
  const std::vector<testsupport::TestField> fs = {testsupport::time_field("time", 0),
                                                  testsupport::date_field("date", 2)};
  auto record = [&](std::uint16_t minutes, std::string_view date) {
    return testsupport::DataBody(fs).time(0, minutes).poke(2, date).bytes();
  };
  struct Case {
    std::uint16_t minutes;
    std::string date;
    const char* line;
  };
  const std::vector<Case> cases = {
      {kLastMinute, std::string("\xC7\x0B\x1E", 3), "2359,20991231"},
      {0, std::string("\x00\x00\x00", 3), "0000,19000101"},
      {kNoTime, std::string("\xFF\xFF\xFF", 3), ","},
      {kLastMinute + 1, std::string("\x5E\x0C\x00", 3), ","},  // 24:00, month 13
      {47450, std::string("\x5E\x00\x1F", 3), ","},            // day 32
      {0x7FFF, std::string("\xC8\x00\x00", 3), ","},           // year 2100
      {0x8001, std::string("\xFF\x00\x00", 3), ","},
      {0, std::string("\x5E\xFF\xFF", 3), "0000,"},
  };
  testsupport::DbBuilder db;
  db.fields(fs);
  std::string expected = "\"time\",\"date\"\n";
  std::size_t first_bad_offset = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (i == 3) first_bad_offset = db.bytes().size();
    db.data(static_cast<std::uint16_t>(i), record(cases[i].minutes, cases[i].date));
    expected += cases[i].line + std::string("\n");
  }
  Dump d = dump(db.bytes(), {.warnings = true});
  EXPECT_EQ(d.error, "");
  EXPECT_EQ(d.out, expected);
  EXPECT_EQ(d.warnings,
            "warning: database contains times or dates that tabfill cannot load, written as no "
            "value (first: record 3 at offset " +
                std::to_string(first_bad_offset) + ")\n");
}

// Every call the record dumper makes, one line per record.
class ValueLog : public ValueWriter {
 public:
  std::string log;

  void start(const std::vector<FieldDef>& fields, const std::vector<std::string>&) override {
    log += "start " + std::to_string(fields.size()) + "\n";
  }
  void header_line() override { log += "header\n"; }
  void begin_record(std::uint16_t number) override { log += "[" + std::to_string(number); }
  void flag(bool set) override { log += set ? " 1" : " 0"; }
  void text(std::string_view text) override { log += " '" + std::string(text) + "'"; }
  void no_note() override { log += " no-note"; }
  void time(std::uint16_t minutes) override { log += " t" + std::to_string(minutes); }
  void date(const std::array<std::uint8_t, 3>& stored) override {
    log += " d" + std::to_string(stored[0]) + "." + std::to_string(stored[1]) + "." +
           std::to_string(stored[2]);
  }
  void no_value() override { log += " -"; }
  void end_record() override { log += " ]\n"; }
};

struct Passes {
  std::string log, warnings, error;
};

// Both passes of the record dumper over `database`, with warnings.
Passes run_passes(std::string_view database) {
  MemoryFile file(database);
  ValueLog values;
  StringOutput warn;
  Passes p;
  p.error = testsupport::error_of([&] {
    RecordDumper dumper({.warnings = true}, file, DatabaseHeader::from(database), values, warn);
    dumper.field_pass();
    dumper.record_pass();
  });
  p.log = values.log;
  p.warnings = warn.text();
  return p;
}

// Damaged DATA records, each after one good record and fed from memory:
// what reaches the value writer, and the warnings.
TEST(RecordDumper, DamagedRecordsHandOnWhatTheyHold) {
  const std::vector<testsupport::TestField> fs = {
      testsupport::text_field("text", 0),   testsupport::flag_field("flag", 2, 1),
      testsupport::time_field("time", 4),   testsupport::date_field("date", 6),
      testsupport::choice_field("c", 9, 1), testsupport::note_field("note", 10)};
  const std::string good = testsupport::DataBody(fs)
                               .text(0, "x")
                               .flag(1, true)
                               .time(2, 570)
                               .date(3, 1994, 7, 5)
                               .choice(4)
                               .note(5, 0)
                               .bytes();
  const std::string good_line = "[0 'x' 1 t570 d94.6.4 1 'note' ]\n";
  std::string bad_time = good, bad_date = good, missing_note = good;
  bad_time[4] = static_cast<char>(0xA0);  // 24:00
  bad_time[5] = static_cast<char>(0x05);
  bad_date[7] = 12;      // month 13
  missing_note[10] = 7;  // note number 7
  struct Case {
    const char* name;
    std::string body;
    std::string line;
    std::string warning;
  };
  const std::string outside =
      "warning: database contains records with fields outside their record (first: record 1 at "
      "offset ";
  const std::string unloadable =
      "warning: database contains times or dates that tabfill cannot load, written as no value "
      "(first: record 1 at offset ";
  const Case cases[] = {
      {"good", good, "[1 'x' 1 t570 d94.6.4 1 'note' ]\n", ""},
      {"ends inside the slots", good.substr(0, 4), "[1 '' 1 - - 0 no-note ]\n", outside},
      {"text pointer past the end", std::string("\xF0\x00", 2) + good.substr(2),
       "[1 '' 1 t570 d94.6.4 1 'note' ]\n", outside},
      {"text without its zero byte", good.substr(0, good.size() - 1),
       "[1 'x' 1 t570 d94.6.4 1 'note' ]\n", ""},
      {"empty body", "", "[1 '' 0 - - 0 no-note ]\n", outside},
      {"note missing", missing_note, "[1 'x' 1 t570 d94.6.4 1 no-note ]\n",
       "warning: note record 7 not found!\n"},
      {"time past 23:59", bad_time, "[1 'x' 1 - d94.6.4 1 'note' ]\n", unloadable},
      {"month 13", bad_date, "[1 'x' 1 t570 - 1 'note' ]\n", unloadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::DbBuilder db;
    db.fields(fs).note(0, std::string("note\0rest", 9)).data(0, good);
    const std::string offset = std::to_string(db.bytes().size());
    db.data(1, c.body);
    Passes p = run_passes(db.bytes());
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.log, "start 6\nheader\n" + good_line + c.line);
    const bool names_record = c.warning == outside || c.warning == unloadable;
    EXPECT_EQ(p.warnings, names_record ? c.warning + offset + ")\n" : c.warning);
  }
}

// Deleted records are not handed on, records of other kinds only warned
// of once; a record length below 6 ends the dump after the records before.
TEST(RecordDumper, RecordsThatAreNotDumped) {
  const std::vector<testsupport::TestField> fs = {testsupport::text_field("name", 0)};
  testsupport::DbBuilder db;
  db.fields(fs).data(0, testsupport::DataBody(fs).text(0, "a").bytes());
  db.data(1, testsupport::DataBody(fs).text(0, "deleted").bytes(), kDeletedFlag);
  db.record(20, 0, "application").record(21, 0, "another");
  db.data(2, testsupport::DataBody(fs).text(0, "b").bytes());
  const std::string offset = std::to_string(db.bytes().size());
  db.record(kTypeData, 3, "", 0, 5).data(4, testsupport::DataBody(fs).text(0, "c").bytes());
  Passes p = run_passes(db.bytes());
  EXPECT_EQ(p.error, "tabspill: bad record length 5 at offset " + offset);
  EXPECT_EQ(p.log, "start 1\nheader\n[0 'a' ]\n[2 'b' ]\n");
  EXPECT_EQ(p.warnings,
            "warning: database contains application-specific records not handled by tabspill\n");
}

}  // namespace
}  // namespace tab
