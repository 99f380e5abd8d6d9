// Runs the built tabfill on databases made by the builder and checks the
// exact bytes it leaves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <optional>

#include "format/bytes.h"
#include "testsupport/db_builder.h"
#include "testsupport/indexed_db_builder.h"
#include "testsupport/run_program.h"

namespace tab {
namespace {

using testsupport::DataBody;
using testsupport::DbBuilder;
using testsupport::IndexedDbBuilder;
using testsupport::read_file;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::TestField;

// The second argument is the field's offset in a DATA body: two bytes each at 0, 2, 4 and 6, then
// the choice in byte 8, so the fixed part is nine bytes long. The & stands at different places in
// the names because a header line may leave it out and ignore case ("note" finds "N&ote"), while
// messages about a value print the name as stored. The sizes and offsets expected in the failure
// cases depend on this list.
const std::vector<TestField> kFields = {
    testsupport::text_field("&Name", 0), testsupport::time_field("&Time", 2),
    testsupport::note_field("N&ote", 4), testsupport::category_field("&Category", 6),
    testsupport::choice_field("&Home", 8, 1)};

std::string small_database() {
  DbBuilder db;
  db.fields(kFields);
  db.category("Work;Family");
  // These six bytes must not survive a load: both expected results hold a viewpoint record of FF
  // FF instead.
  db.viewpoint(std::string("\x01\x02\x03\x04\x05\x06", 6));
  // Live and deleted records are mixed on purpose. The live note and DATA record are both number
  // 0, the deleted ones are 3 and 4, so an append that counted deleted records would number its
  // first new ones 4 and 5 instead of 1 and 1.
  db.note(0, "old note");
  db.note(3, "deleted note", kDeletedFlag);
  db.data(0, DataBody(kFields).text(0, "Old").no_time(1).note(2, 0).text(3, "Work").bytes());
  db.data(4, DataBody(kFields).text(0, "Gone").bytes(), kDeletedFlag);
  // A record of a type that the load does not build itself. It is carried over with its number 1
  // in both modes, while the deleted one below is dropped in both.
  db.record(20, 1, "app");
  db.record(3, 0, "deleted other", kDeletedFlag);
  db.index(3);
  // Trailing bytes that belong to no record. The expected files have no place for them, so a load
  // that copied the old file's tail would fail the byte comparison.
  db.raw("bytes after the index");
  return db.bytes();
}

// Five lines that cover a comment, a quoted comma, an escaped line feed, empty values, a CR LF
// line end and a last line without one. The write failure test relies on the count: its message
// carries the number 5.
const char kInput[] =
    "; comment line\n"
    "name,time,note,category,home\n"
    "\"Smith, J\",0930,\"first\\nnote\",Home;Work;,1\n"
    "Bob,,,,0\r\n"
    "Eve,0000,x,Pets,yes";  // no final line feed

class TabfillTest : public ::testing::Test {
 protected:
  std::string db() const { return dir_.file("book.db"); }
  std::string bak() const { return dir_.file("book.bak"); }
  std::string fresh() const { return dir_.file("book.new"); }
  std::string input() const { return dir_.file("in.txt"); }

  // `size_limit` caps the size of the files the program can write; the default of -1 is for runs
  // that need no cap.
  RunResult fill(const std::vector<std::string>& args, const std::string& stdin_data = "",
                 long long size_limit = -1) {
    testsupport::RunOptions o;
    o.stdin_data = stdin_data;
    o.file_size_limit = size_limit;
    return testsupport::run_program(TABFILL_BIN, args, o);
  }
  // Writes both files afresh on each call, so a test can call it in a loop without carrying over
  // the result of the run before. Options go in front of the two paths. It does not remove a
  // backup left by an earlier run.
  RunResult fill_text(const std::string& database, const std::string& text,
                      std::vector<std::string> options = {}) {
    testsupport::write_file(db(), database);
    testsupport::write_file(input(), text);
    options.push_back(db());
    options.push_back(input());
    return fill(options);
  }
  // The run failed with `message`, leaving the database as it was, no
  // backup and no new file.
  void expect_failed(const RunResult& r, const std::string& database, const std::string& message) {
    EXPECT_FALSE(r.signaled);
    EXPECT_EQ(r.exit_status, 1);
    // The whole of standard error is compared, so a stray warning beside the message fails the
    // test too.
    EXPECT_EQ(r.err, message + "\n");
    // Compared inside EXPECT_TRUE so that a failure prints one short line; EXPECT_EQ would print
    // both databases, and one of them is over 16 MiB long.
    EXPECT_TRUE(read_file(db()) == database) << "database changed";
    EXPECT_FALSE(testsupport::file_exists(bak()));
    EXPECT_FALSE(testsupport::file_exists(fresh()));
  }

  // The framework builds a new fixture for each test, so tests do not see each other's files.
  // Cases looped over inside one test do share this directory and have to clean up between rounds.
  TempDir dir_;
};

// The exact file that loading kInput into `database` without -a must leave: definitions and the
// type 20 record are kept, old notes and DATA records are gone, and new ones are numbered from 0.
// Records taken over from the old database are given with a last argument of 0; those made from
// input lines take the builder's default.
std::string expected_replace(const std::string& database) {
  IndexedDbBuilder e(database);
  e.record(kTypeFieldDef, 0, kFields[0].body(), 0);
  for (std::size_t i = 1; i < kFields.size(); ++i) e.record(kTypeFieldDef, 0, kFields[i].body(), 0);
  e.record(kTypeViewpoint, 0, "\xFF\xFF", 0);
  e.record(20, 1, "app", 0);
  // A note is written just before the DATA record that refers to it. The \n typed in the input has
  // become a real line feed.
  e.record(kTypeNote, 0, "first\nnote");
  // 0930 is stored as minutes since midnight: 9 * 60 + 30 = 570. The category text keeps its
  // closing semicolon as typed.
  e.record(kTypeData, 0,
           DataBody(kFields)
               .text(0, "Smith, J")
               .time(1, 570)
               .note(2, 0)
               .text(3, "Home;Work;")
               .choice(4)
               .bytes());
  // Bob's empty time and note become the "no value" marks, and no note record is made for him.
  // That is why Eve's note below is number 1 although her DATA record is number 2.
  e.record(kTypeData, 1,
           DataBody(kFields).text(0, "Bob").no_time(1).note(2, kNoNote).text(3, "").bytes());
  e.record(kTypeNote, 1, "x");
  // 0000 is a real time, stored as 0, and must stay distinct from Bob's missing one. "yes" sets
  // the choice just as "1" does for the first record.
  e.record(
      kTypeData, 2,
      DataBody(kFields).text(0, "Eve").time(1, 0).note(2, 1).text(3, "Pets").choice(4).bytes());
  // The category list is rebuilt from the input in order of first use: Home and Work from the
  // first record, Pets from Eve. Family, which was in the old list but is in no input line, is
  // gone, and the closing semicolon adds no empty name.
  return e.category("Home;Work;Pets").finish();
}

// Whether the input is a file or standard input and whether a backup is
// kept, the loaded database is the same; an older backup and a second name
// left by a killed run are replaced or removed.
TEST_F(TabfillTest, LoadsInEveryInputAndBackupMode) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    bool from_stdin;
    bool left_by_old_runs;  // book.bak and book.bak.tmp exist before the run
  };
  const Case cases[] = {
      {"input file", {}, false, false},
      {"input file over an old backup and a stale second name", {}, false, true},
      {"-n removes an old backup and a stale second name", {"-n"}, false, true},
      {"standard input", {}, true, false},
      {"standard input, -n over an old backup", {"-n"}, true, true},
  };
  const std::string database = small_database();
  const std::string second_name = dir_.file("book.bak.tmp");
  for (const Case& c : cases) {
    // The rounds share one directory, so the files that an earlier round kept or planted are
    // removed first. The results are ignored because the files may not exist.
    SCOPED_TRACE(c.name);
    ::unlink(bak().c_str());
    ::unlink(second_name.c_str());
    // Both leftovers must look like tabfill's own work, or the run would refuse to touch them. The
    // old backup is a database without records; the second name holds just the first ten bytes of
    // one, as if a copy had been interrupted.
    if (c.left_by_old_runs) {
      testsupport::write_file(bak(), DbBuilder().bytes());
      testsupport::write_file(second_name, database.substr(0, 10));
    }
    testsupport::write_file(db(), database);
    std::vector<std::string> args = c.options;
    args.push_back(db());
    std::string stdin_data;
    if (c.from_stdin) {
      stdin_data = kInput;
    } else {
      testsupport::write_file(input(), kInput);
      args.push_back(input());
    }
    // The only option in these cases is -n, so an empty list means that a backup is expected.
    const bool keeps_backup = c.options.empty();
    RunResult r = fill(args, stdin_data);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(read_file(db()), expected_replace(database));
    if (keeps_backup) {
      // The backup has to be the database from before this run byte for byte, which also shows
      // that the older backup was replaced.
      EXPECT_EQ(read_file(bak()), database);
    } else {
      EXPECT_FALSE(testsupport::file_exists(bak()));
    }
    EXPECT_FALSE(testsupport::file_exists(second_name));
    EXPECT_FALSE(testsupport::file_exists(fresh()));
  }
}

TEST_F(TabfillTest, AppendKeepsLiveRecordsAndNumbersAfterThem) {
  const std::string database = small_database();
  RunResult r = fill_text(database, "name,category,note\nNew,Family;Pets,n\n", {"-a"});
  // The number in brackets is the count of input lines read so far. The warning comes after the
  // last line, hence 2.
  EXPECT_EQ(r.err, "tabfill(2): warning: fields not in the input are stored empty: &Time, &Home\n");
  EXPECT_EQ(r.exit_status, 0);
  IndexedDbBuilder e(database);
  for (const auto& f : kFields) e.record(kTypeFieldDef, 0, f.body(), 0);
  e.record(kTypeViewpoint, 0, "\xFF\xFF", 0);
  e.record(kTypeNote, 0, "old note", 0);
  e.record(kTypeData, 0,
           DataBody(kFields).text(0, "Old").no_time(1).note(2, 0).text(3, "Work").bytes(), 0);
  e.record(20, 1, "app", 0);
  e.record(kTypeNote, 1, "n");  // the deleted note 3 does not count
  // The only live DATA record is number 0, so this one is 1; the deleted number 4 does not count
  // either. Family is already in the category list, so just Pets is added to it below.
  e.record(kTypeData, 1,
           DataBody(kFields).text(0, "New").no_time(1).text(3, "Family;Pets").note(2, 1).bytes());
  EXPECT_EQ(read_file(db()), e.category("Work;Family;Pets").finish());
  EXPECT_EQ(read_file(bak()), database);
}

TEST_F(TabfillTest, AppendWithoutCategoryRecordAndShortFieldDef) {
  DbBuilder b;
  // A FIELDDEF body cut short after the name "N": padded, copied whole.
  std::string short_def = testsupport::category_field("C", 0).body().substr(0, 9);
  b.record(kTypeFieldDef, 0, short_def);
  RunResult r = fill_text(b.bytes(), "c\nA;B\n", {"-a"});
  EXPECT_EQ(r.err, "");
  IndexedDbBuilder e(b.bytes());
  e.record(kTypeFieldDef, 0, short_def, 0);
  // The body starts with the text's offset, 3, low byte first, and the text follows the three-byte
  // fixed part. The literal is split because A is a hexadecimal digit and would be read as part of
  // the \x00 before it; the length 7 is passed because the zero bytes would otherwise end the
  // string.
  e.record(kTypeData, 0,
           std::string("\x03\x00\x00"
                       "A;B\0",
                       7));
  EXPECT_EQ(read_file(db()), e.category("A;B").finish());
}

struct FailCase {
  const char* name;
  std::string database;
  std::string input;
  // The full text expected on standard error without its line end. The number in brackets is the
  // input line reached: 0 for faults found before the input is read, 1 for the header line when no
  // comment comes before it.
  std::string message;
  std::vector<std::string> options = {};
};

// Damages one byte of an otherwise good database, so that the failure can come from that byte
// alone. `at` must lie inside the file.
std::string with_header_byte(std::size_t at, std::uint8_t v) {
  std::string d = small_database();
  d[at] = static_cast<char>(v);
  return d;
}

// The five definitions go in first, so whatever `more` adds first starts at offset 199, the number
// that the record type and record length messages expect.
std::string database_with(const std::function<void(DbBuilder&)>& more) {
  DbBuilder b;
  b.fields(kFields);
  more(b);
  return b.bytes();
}

TEST_F(TabfillTest, FatalErrorsLeaveTheDatabaseUntouched) {
  const std::string good = small_database();
  const std::string head = "name,time,note,category,home\n";
  std::string long_category(253, 'c');
  // The file ends inside a DATA record, which a load without -a drops.
  const std::string cut_in_data = [] {
    std::string d = database_with(
        [](DbBuilder& b) { b.data(0, DataBody(kFields).text(0, "Cut short").bytes()); });
    return d.substr(0, d.size() - 3);
  }();
  // The sizes in the messages add up from the layout. A note record is 6 header bytes plus the
  // text: 6 + 65530 = 65536. A DATA record is 6 + 9 fixed bytes + 65520 letters + the zero bytes
  // that end the name and the empty category = 65537. The case with \000 gives the same 65537,
  // since the category text counts only up to its zero byte.
  const std::vector<FailCase> cases = {
      {"signature", with_header_byte(1, 'X'), head, "tabfill(0): not a database file"},
      {"version", with_header_byte(10, 1), head, "tabfill(0): wrong version of database format"},
      {"reversed version",
       [] {
         std::string d = with_header_byte(10, 1);
         d[11] = 2;
         return d;
       }(),
       head, "tabfill(0): wrong version of database format"},
      {"appointment", with_header_byte(12, '2'), head,
       "tabfill(0): can't handle appointment book databases"},
      {"world time", with_header_byte(12, 'W'), head,
       "tabfill(0): can't handle world time databases"},
      {"short header", good.substr(0, 20), head, "tabfill(0): can't read database header"},
      {"short body", good.substr(0, 29 + 6 + 10), head,
       "tabfill(0): read error in middle of record"},
      {"short dropped body", cut_in_data, head, "tabfill(0): read error in middle of record"},
      {"short kept body", cut_in_data, head, "tabfill(0): read error in middle of record", {"-a"}},
      {"no fields", DbBuilder().category("a").bytes(), head,
       "tabfill(0): no FIELDDEF records found in database"},
      {"record type", database_with([](DbBuilder& b) { b.record(40, 0, "x"); }), head,
       "tabfill(0): record type 40 at offset 199 of the database is above 31"},
      {"record length", database_with([](DbBuilder& b) { b.record(20, 0, "xy", 0, 5); }), head,
       "tabfill(0): record length 5 at offset 199 of the database is below 6"},
      {"record number", database_with([](DbBuilder& b) { b.record(20, 32768, "x"); }), head,
       "tabfill(0): record number 32768 of type 20 is above 32767"},
      {"no match", good, "name,phone\n", "tabfill(1): can't match field 'phone'"},
      {"no data", database_with([](DbBuilder& b) {
         // The message repeats the name as typed in the header line, 'sep', not the 'Sep' of the
         // definition.
         b.field({11, 0, kNoDataFlag, 0, "Sep", {}});
       }),
       "sep\n", "tabfill(1): field 'sep' has no data"},
      {"type 16", database_with([](DbBuilder& b) {
         b.field({16, 0, 0, 0, "App", {}});
       }),
       ";\napp\n", "tabfill(2): field 'app' is not handled by tabfill"},
      {"type 200", database_with([](DbBuilder& b) {
         b.field({200, 0, 0, 0, "App", {}});
       }),
       "app\n", "tabfill(1): field 'app' is not handled by tabfill"},
      {"no mappings", good, ";only\n;comments\n", "tabfill(2): no field mappings found"},
      {"not enough", good, head + "a,0930,n,c,1\nb,0930\n",
       "tabfill(3): not enough fields specified"},
      {"too many", good, head + "a,0930,n,c,1,extra\n", "tabfill(2): too many fields specified"},
      {"unmatched quote", good, head + "\"a,0930\n", "tabfill(2): unmatched \" marks"},
      {"bad hex escape", good, head + "a\\xZZ,,,,\n", "tabfill(2): \\xZZ is not a valid escape"},
      {"time", good, head + "a,\\\n2400,,,\n",
       "tabfill(3): 2400 is not a valid time (field '&Time')"},
      {"date", database_with([](DbBuilder& b) { b.field(testsupport::date_field("D", 10)); }),
       "d\n19990230\n19991301\n", "tabfill(3): 19991301 is not a valid date (field 'D')"},
      {"category too long", good, head + ",,," + long_category + "x,\n",
       "tabfill(2): too many categories (field '&Category')"},
      {"category list full", good, head + ",,," + long_category + ",\n,,,dd,\n",
       "tabfill(3): too many categories (field '&Category')"},
      {"note too long", good, head + "a,," + std::string(65530, 'n') + ",,\n",
       "tabfill(2): record of type 9 would be 65536 bytes long, more than 65535 (field 'N&ote')"},
      {"body too long", good, head + std::string(65520, 'a') + ",,,,\n",
       "tabfill(2): record of type 11 would be 65537 bytes long, more than 65535 (field '&Name')"},
      // Values longer than any record are not kept whole: no length is made
      // up.
      {"note far too long", good, head + "a,," + std::string(300000, 'n') + ",,\n",
       "tabfill(2): record of type 9 would be more than 65535 bytes long (field 'N&ote')"},
      {"text far too long", good, head + std::string(300000, 'a') + ",,,,\n",
       "tabfill(2): record of type 11 would be more than 65535 bytes long (field '&Name')"},
      {"text far too long after a zero byte", good,
       head + std::string(65520, 'a') + ",,,\\000" + std::string(300000, 'a') + ",\n",
       "tabfill(2): record of type 11 would be 65537 bytes long, more than 65535 (field '&Name')"},
      {"data number",
       database_with([](DbBuilder& b) { b.data(32767, "xxxxxxxxx"); }),
       "name\na\n",
       "tabfill(2): record number 32768 of type 11 is above 32767",
       {"-a"}},
      {"index entries", database_with([](DbBuilder& b) { b.record(20, 8188, "x"); }), "name\n",
       "tabfill(1): too many index entries (8192, at most 8191)"},
  };
  // A case that wrongly loaded would leave a backup, and expect_failed would then report every
  // later case as well. Removing it first keeps one failure from spreading.
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(bak().c_str());
    testsupport::write_file(db(), c.database);
    std::vector<std::string> args = c.options;
    args.push_back(db());
    testsupport::write_file(input(), c.input);
    args.push_back(input());
    expect_failed(fill(args), c.database, c.message);
  }
}

// Names that the kernel resolves to an open pipe (/dev/stdin, /dev/fd/N of a
// shell's <(...)) are refused under the name given, not under the kernel's
// name of the pipe, which is no path.
TEST_F(TabfillTest, DatabaseOnAPipeIsRefusedByItsName) {
  // Just tells whether the name exists here; its contents are not used.
  struct stat st;
  if (::stat("/dev/stdin", &st) != 0) GTEST_SKIP() << "/dev/stdin is missing";
  testsupport::write_file(input(), kInput);
  for (const char* option : {"", "--check"}) {
    SCOPED_TRACE(option);
    std::vector<std::string> args = {"/dev/stdin", input()};
    // An empty string would be passed on as an argument of its own, so "" stands for a plain load
    // and adds nothing.
    if (*option != '\0') args.insert(args.begin(), option);
    // A valid database is fed through the pipe, so the refusal can be due only to the pipe and not
    // to what it holds.
    const RunResult r = fill(args, small_database());
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "tabfill(0): can't read database: /dev/stdin: not a regular file\n");
  }
}

TEST_F(TabfillTest, MissingInputFileLeavesTheDatabaseUntouched) {
  const std::string database = small_database();
  testsupport::write_file(db(), database);
  // The input file is never written in this test; the database is good, so the run gets as far as
  // opening the input.
  expect_failed(fill({db(), input()}), database,
                "tabfill(0): can't open input file: " + input() + ": No such file or directory");
}

// Names in messages are printable too: a line end in a file name cannot
// split the message.
TEST_F(TabfillTest, FileNamesInMessagesArePrintable) {
  testsupport::write_file(db(), small_database());
  const std::string missing = dir_.file("in\nput\x1b");
  RunResult r = fill({db(), missing});
  EXPECT_EQ(r.exit_status, 1);
  // The line feed and the escape byte come out as three-digit octal escapes, and the message stays
  // on one line.
  EXPECT_EQ(r.err, "tabfill(0): can't open input file: " + dir_.path() +
                       "/in\\012put\\033: No such file or directory\n");
}

// The usage messages are in usage_e2e_test.cc.
TEST_F(TabfillTest, DatabaseThatCannotBeOpened) {
  // Neither file exists in the new directory; the database is the one reported.
  RunResult r = fill({db(), input()});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "tabfill(0): can't read database: " + db() + ": No such file or directory\n");
  EXPECT_FALSE(testsupport::file_exists(fresh()));
}

TEST_F(TabfillTest, RefusedDatabaseCreatesNoFile) {
  const std::string database = with_header_byte(12, 'W');
  expect_failed(fill_text(database, "name\n"), database,
                "tabfill(0): can't handle world time databases");
  EXPECT_FALSE(testsupport::file_exists(fresh()));
}

// A database that tabfill wrote ends with the index table its header
// points at. Cut at a record boundary before it, or inside a record header,
// it has lost the records after the cut: a load in either mode, and a check,
// refuse it rather than write it anew with a fresh index table. Cut inside
// the index table, no record is lost and it loads.
TEST_F(TabfillTest, DatabaseCutShortIsRefused) {
  // Run with -n because a backup left here would make each expect_failed below fail. Its result is
  // a database with a valid index offset, which is what the cuts need.
  ASSERT_EQ(fill_text(small_database(), kInput, {"-n"}).exit_status, 0);
  const std::string written = read_file(db());
  const std::uint32_t index_at = get_u32(written.data() + kIndexOffsetOffset);
  std::vector<std::size_t> boundaries;
  // Walks from record to record by the stored lengths and collects each start, the index table's
  // included. If the lengths did not lead exactly to the index, the loop would pass it and the
  // check after the loop would stop the test.
  for (std::size_t at = kDatabaseHeaderSize; at <= index_at;) {
    boundaries.push_back(at);
    if (at == index_at) break;
    const std::uint16_t length = decode_record_header(written.substr(at)).length;
    // A length of 0 would keep the walk at the same place for ever.
    ASSERT_GE(length, kRecordHeaderSize);
    at += length;
  }
  ASSERT_EQ(boundaries.back(), index_at);
  const std::string cut_off =
      "tabfill(0): database " + db() + " is cut short before its index table";
  const std::string cut_inside = "tabfill(0): read error in middle of record";
  for (const std::size_t at : boundaries) {
    // 0 cuts exactly at a boundary, where the rest still reads as whole records and only the
    // missing index gives the loss away. 1 and 5 leave the first and all but the last byte of a
    // six-byte record header, which is a plain read error.
    for (const std::size_t header_bytes : {0, 1, 5}) {
      const std::string cut = written.substr(0, at + header_bytes);
      // The first element is spelled out to fix the type of the list; after it, {} is an empty
      // option list, which means a load that replaces the records.
      for (const std::vector<std::string>& options :
           {std::vector<std::string>{"--check"}, {}, {"-a"}, {"--check", "-a"}}) {
        std::string trace = std::to_string(at) + " + " + std::to_string(header_bytes);
        for (const std::string& o : options) trace += " " + o;
        SCOPED_TRACE(trace);
        ::unlink(fresh().c_str());
        // The options must be known not to be empty before front() is called.
        const bool check = !options.empty() && options.front() == "--check";
        expect_failed(fill_text(cut, kInput, options), cut,
                      header_bytes == 0 ? cut_off : cut_inside);
        if (check) {
          EXPECT_FALSE(testsupport::file_exists(fresh()));
        }
      }
    }
  }
  // Keeps the index record's header and three bytes of its table. The records before it are all
  // there, so the check and both kinds of load accept the file.
  const std::string index_cut = written.substr(0, index_at + kRecordHeaderSize + 3);
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--check"}, {"-n"}, {"-a", "-n"}}) {
    SCOPED_TRACE(options.front());
    const RunResult r = fill_text(index_cut, kInput, options);
    EXPECT_EQ(r.exit_status, 0) << r.err;
  }
}

TEST_F(TabfillTest, RecordPastSixteenMebibytesIsRefused) {
  DbBuilder b;
  b.fields(kFields);
  const std::string big(65000, 'b');
  // Each record takes 65000 + 6 bytes. Number 258 starts at 199 + 258 * 65006 = 16771747, just
  // below 16 MiB (16777216), and still passes; number 259, the last, would start at 16836753 and
  // is the one refused. The limit therefore applies to where a record starts, not to where it
  // ends.
  for (int i = 0; i < 260; ++i) b.record(20, static_cast<std::uint16_t>(i), big);
  std::string database = b.bytes();
  expect_failed(fill_text(database, "name\n"), database,
                "tabfill(0): " + fresh() + " would pass 16 MiB (record of type 20 at offset " +
                    std::to_string(199 + 259 * 65006) + ")");
}

TEST_F(TabfillTest, WriteFailureIsFatal) {
  const std::string database = small_database();
  testsupport::write_file(db(), database);
  // The limit of 400 bytes leaves room for the header and definitions (199 bytes) but not for the
  // whole file, so the failure comes with the new file already begun. Going over a file size limit
  // raises SIGXFSZ, which ends a process by default; expect_failed checks that the run exits with
  // a message instead, and that the unfinished file is gone.
  RunResult r = fill({db()}, kInput, 400);
  expect_failed(r, database, "tabfill(5): can't write " + fresh() + ": File too large");
}

TEST_F(TabfillTest, NewFileIsNeverWrittenThroughALink) {
  const std::string database = small_database();
  const std::string victim = dir_.file("victim");
  testsupport::write_file(victim, "keep me");
  // The link has the name of the new file, so opening that name for writing in the usual way would
  // empty the victim.
  ASSERT_EQ(::symlink(victim.c_str(), fresh().c_str()), 0);
  const RunResult r = fill_text(database, kInput);
  EXPECT_EQ(r.err, "tabfill(0): " + fresh() + " exists and is not a database file\n");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(read_file(db()), database);
  EXPECT_EQ(read_file(victim), "keep me");
  // Reading through the link shows that it is still there and still leads to the victim.
  EXPECT_EQ(read_file(fresh()), "keep me");
}

// A database whose mode grants its owner no write permission is refused
// before any file is made, by the load and the check, for every user: root
// too, whom the mode would not stop.
TEST_F(TabfillTest, WriteProtectedDatabaseIsRefused) {
  const std::string database = small_database();
  // An empty entry means the user running the tests. When that is root it covers the case where
  // the mode itself would stop nothing.
  std::vector<std::optional<testsupport::RunAs>> users = {std::nullopt};
  const testsupport::ReachableProgram tabfill(TABFILL_BIN);
  // Only root can switch to another user, and that user must also be able to run the program;
  // otherwise the test covers the current user alone.
  if (::geteuid() == 0 && testsupport::can_run_as(testsupport::RunAs{}, tabfill.path())) {
    users.push_back(testsupport::RunAs{});
  }
  // The other user has to be able to enter the directory, or the run would fail for that reason
  // instead of the database's mode.
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  for (const auto& user : users) {
    for (const char* option : {"", "-n", "--check"}) {
      SCOPED_TRACE(std::string(user ? "another user" : "this user") + " " + option);
      // The database is created anew in each round and removed at the end of it, because an
      // ordinary user could not open the 0444 file of the round before for writing.
      testsupport::write_file(db(), database);
      ASSERT_EQ(::chmod(db().c_str(), 0444), 0);
      testsupport::write_file(input(), kInput);
      testsupport::RunOptions o;
      o.as_user = user;
      std::vector<std::string> args = {db(), input()};
      if (*option != '\0') args.insert(args.begin(), option);
      expect_failed(
          testsupport::run_program(tabfill.path(), args, o), database,
          "tabfill(0): " + db() + " is write-protected (chmod u+w " + db() + " to load it)");
      ::unlink(db().c_str());
    }
  }
}

// tabfill run with a pseudo-terminal as its controlling terminal and
// standard input, standard error into a pipe.
struct TerminalRun {
  // Stays -1 if no terminal could be opened or the fork failed; callers test it before they use
  // the rest.
  pid_t pid = -1;
  int terminal = -1;  // the other side: what is written here is typed
  int err = -1;

  // Types `keys`, as a user at the terminal would.
  void type(const std::string& keys) const {
    // A short write counts as a failure. ASSERT leaves only this function, so the caller goes on
    // and sees the consequences in its own checks.
    ASSERT_EQ(::write(terminal, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // Waits for the end of the run; its standard error and how it ended.
  std::string finish(int& status) {
    // The wait comes before the terminal is closed, since closing this side hangs the terminal up
    // and would send the run SIGHUP. Nothing reads standard error until the run has ended, so what
    // it writes must fit in the pipe.
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    std::string text;
    char buf[4096];
    // The loop ends at end of file, which needs every write end of the pipe closed: the child's
    // closed when it ended, the parent's in start_on_terminal.
    for (ssize_t n; (n = ::read(err, buf, sizeof buf)) > 0;) {
      text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(err);
    ::close(terminal);
    return text;
  }
};

// Starts tabfill on a new pseudo-terminal; pid -1 where none can be had.
TerminalRun start_on_terminal(const std::vector<std::string>& args) {
  TerminalRun run;
  int user_side = -1, err[2];
  // The returned run still has pid -1, which callers take as a reason to skip.
  if (::openpty(&run.terminal, &user_side, nullptr, nullptr, nullptr) != 0) return run;
  ::fcntl(run.terminal, F_SETFD, FD_CLOEXEC);
  // Both ends close by themselves on exec; the copy that dup2 makes as the child's standard error
  // does not carry that flag and stays open.
  if (::pipe2(err, O_CLOEXEC) != 0) std::abort();
  std::vector<std::string> argv_s{TABFILL_BIN};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of `argv_s`, which must not change from here until the
  // exec. execv takes them as non-const and needs the closing null pointer.
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  run.pid = ::fork();
  // The order matters in the child: only a session leader without a terminal can take one, so
  // setsid comes before TIOCSCTTY. SIGINT is set to its default because an ignored signal stays
  // ignored across exec, and Ctrl-C would then do nothing. Exit status 127 tells a failed exec
  // from a run of tabfill.
  if (run.pid == 0) {
    // A session of its own with the terminal as its controlling terminal,
    // so that Ctrl-C typed there reaches it.
    ::setsid();
    ::ioctl(user_side, TIOCSCTTY, 0);
    ::signal(SIGINT, SIG_DFL);
    ::dup2(user_side, 0);
    ::dup2(err[1], 2);
    ::execv(TABFILL_BIN, argv.data());
    ::_exit(127);
  }
  ::close(user_side);
  ::close(err[1]);
  run.err = err[0];
  return run;
}

// Records typed at a terminal: the run says once that it reads them from
// the terminal and that Ctrl-D ends them, then loads or checks them as if
// they came from a pipe; Ctrl-C ends the run by SIGINT and leaves no new
// file. With an input file named the terminal is not read, and nothing is
// said.
TEST_F(TabfillTest, RecordsTypedAtATerminal) {
  const std::string database = small_database();
  const std::string typed = "name,time\nAda,0930\nBob,\n";
  testsupport::write_file(db(), database);
  // The same lines are loaded through a pipe first, and the result is the standard for the
  // terminal cases. EXPECT is used because ASSERT cannot return from a function that yields a
  // value.
  const std::string loaded = [&] {
    const RunResult piped = fill({"-n", db()}, typed);
    EXPECT_EQ(piped.exit_status, 0) << piped.err;
    return read_file(db());
  }();
  const std::string notice =
      "tabfill(0): reading records from the terminal; end them with Ctrl-D\n";
  const std::string left_out =
      "tabfill(3): warning: fields not in the input are stored empty: N&ote, &Category, &Home\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;  // "DB" and "IN" stand for the files
    // The \x04 follows a line end, so the terminal has no unfinished line to hand over and the
    // program reads end of file. In the middle of a line it would only deliver that part.
    std::string keys;               // typed after the header line; "": nothing is typed
    std::string err;
    int exit_status;  // -1: ended by SIGINT
    bool loads;
  } cases[] = {
      {"load", {"-n", "DB"}, "Ada,0930\nBob,\n\x04", notice + left_out, 0, true},
      {"check",
       {"--check", "DB"},
       "Ada,0930\nBob,\n\x04",
       notice + left_out + "tabfill(3): 2 records would be loaded, 0 lines refused\n",
       0,
       false},
      {"an input file named", {"-n", "DB", "IN"}, "", left_out, 0, true},
      {"Ctrl-C", {"DB"}, "\x03", notice, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::write_file(db(), database);
    // Holds the same lines that are typed, so the case that names the file must leave the same
    // database as the typed load.
    testsupport::write_file(input(), typed);
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(a == "DB" ? db() : a == "IN" ? input() : a);
    TerminalRun run = start_on_terminal(args);
    if (run.pid < 0) GTEST_SKIP() << "no pseudo-terminal to be had";
    // Where nothing is typed, a run that tried to read the terminal would wait for ever, so its
    // ending shows that the terminal was left alone.
    if (!c.keys.empty()) {
      run.type("name,time\n");
      // Ctrl-C once the run has made its new file and waits for more lines.
      if (c.exit_status < 0) {
        // Without this wait the signal could arrive before the notice or before the new file
        // exists, and finding no new file afterwards would prove nothing.
        EXPECT_TRUE(testsupport::wait_for_input_wait(run.pid, fresh()));
      }
      run.type(c.keys);
    }
    int status = 0;
    // finish() also fills in `status`, so it must be called before the checks below.
    EXPECT_EQ(run.finish(status), c.err);
    if (c.exit_status < 0) {
      // The run has to die of the signal itself, not catch it and exit with a status, so that a
      // calling shell can see the interruption.
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exit_status) << status;
    }
    EXPECT_EQ(read_file(db()), c.loads ? loaded : database);
    EXPECT_FALSE(testsupport::file_exists(fresh()));
    EXPECT_FALSE(testsupport::file_exists(bak()));
  }
}

TEST_F(TabfillTest, KeepsPermissionBitsOfTheDatabase) {
  testsupport::write_file(db(), small_database());
  // 0600 differs from what a newly created file usually gets, so a new file swapped in without
  // copying the mode would show.
  ASSERT_EQ(::chmod(db().c_str(), 0600), 0);
  testsupport::write_file(input(), kInput);
  EXPECT_EQ(fill({db(), input()}).exit_status, 0);
  struct stat st;
  ASSERT_EQ(::stat(db().c_str(), &st), 0);
  // The mask keeps the permission bits with set-user-ID, set-group-ID and sticky, and drops the
  // file type.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(TabfillTest, SecondRunWhileLockedStops) {
  const std::string database = small_database();
  testsupport::write_file(db(), database);
  testsupport::write_file(input(), kInput);
  int fd = ::open(db().c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // A flock lock belongs to one opening of the file, so the program's own open of the database
  // meets this lock as that of a stranger. The descriptor must stay open until the run is over,
  // since closing it frees the lock.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  RunResult r = fill({db(), input()});
  ::close(fd);
  expect_failed(r, database, "tabfill(0): database " + db() + " is in use by another run");
  EXPECT_FALSE(testsupport::file_exists(fresh()));
}

TEST_F(TabfillTest, DatabaseNamedLikeItsNewOrBackupFileIsRefused) {
  const std::string database = small_database();
  // The helper files are named by replacing the extension, so for x.new the new file, and for
  // x.bak the backup, would be the database itself.
  for (const char* name : {"x.new", "x.bak"}) {
    std::string path = dir_.file(name);
    testsupport::write_file(path, database);
    testsupport::write_file(input(), kInput);
    RunResult r = fill({path, input()});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "tabfill(0): " + path + " is the database file itself\n");
    EXPECT_EQ(read_file(path), database);
  }
}

// Files beside the database that tabfill did not make are never removed
// or replaced, and an input is never one of the files the load replaces:
// each case is refused before any file is created or removed.
TEST(TabfillFiles, RefusesToReplaceFilesItDidNotMake) {
  const std::string database = small_database();
  const std::string notes = "my notes, which have nothing to do with any database\n";
  struct Case {
    const char* name;
    // The keys are names inside the directory. The same map serves after the run to check that
    // each file still has its contents.
    std::map<std::string, std::string> files;  // made before the run
    std::vector<std::string> args;             // "%" stands for the directory
    std::string message;                       // after "tabfill(0): "
    bool input_linked_to_new = false;          // other.txt: a second name of book.new
  } cases[] = {
      {"input is the new file",
       {{"book.new", kInput}},
       {"%/book.db", "%/book.new"},
       "%/book.new is the new file of %/book.db"},
      {"input is the new file under another name",
       {{"book.new", kInput}},
       {"%/book.db", "%/other.txt"},
       "%/other.txt is the new file of %/book.db",
       true},
      {"input is the (empty) backup",
       {{"book.bak", ""}},
       {"%/book.db", "%/book.bak"},
       "%/book.bak is the backup file of %/book.db"},
      {"arguments swapped",
       {{"notes.txt", notes}, {"notes.new", notes}},
       {"%/notes.txt", "%/book.db"},
       "not a database file (the database comes first: tabfill DATABASE INPUT)"},
      {"new file of the user",
       {{"book.new", notes}},
       {"%/book.db", "%/in.txt"},
       "%/book.new exists and is not a database file"},
      {"backup file of the user",
       {{"book.bak", notes}},
       {"%/book.db", "%/in.txt"},
       "%/book.bak exists and is not a database file"},
      {"backup file of the user, -n",
       {{"book.bak", notes}},
       {"-n", "%/book.db", "%/in.txt"},
       "%/book.bak exists and is not a database file"},
      {"second name of the user",
       {{"book.bak.tmp", notes}},
       {"%/book.db", "%/in.txt"},
       "%/book.bak.tmp exists and is not a database file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto in_dir = [&](std::string s) {
      // Replaces every % in turn, searching from the start each time, so the directory's own path
      // must not contain one or the loop would not end.
      for (std::size_t at; (at = s.find('%')) != std::string::npos;) s.replace(at, 1, dir.path());
      return s;
    };
    testsupport::write_file(dir.file("book.db"), database);
    testsupport::write_file(dir.file("in.txt"), kInput);
    for (const auto& [name, content] : c.files) testsupport::write_file(dir.file(name), content);
    if (c.input_linked_to_new) {
      // A hard link is the same file under a second name, so comparing paths as text would not
      // find it; the file's identity has to be compared.
      ASSERT_EQ(::link(dir.file("book.new").c_str(), dir.file("other.txt").c_str()), 0);
    }
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(in_dir(a));
    const RunResult r = testsupport::run_program(TABFILL_BIN, args);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "tabfill(0): " + in_dir(c.message) + "\n");
    EXPECT_EQ(read_file(dir.file("book.db")), database);
    for (const auto& [name, content] : c.files) EXPECT_EQ(read_file(dir.file(name)), content);
    // The names a load could create for either database name used here: book.db, or notes.txt when
    // the arguments are swapped. Those the case did not plant itself must not have appeared.
    for (const char* made : {"book.new", "book.bak", "notes.new", "notes.bak"}) {
      if (!c.files.count(made)) {
        EXPECT_FALSE(testsupport::file_exists(dir.file(made))) << made;
      }
    }
  }
}

// A database given by a symbolic link is loaded where the link leads: the
// target is rebuilt, backed up and swapped in its own directory, and the
// link stays as it was.
TEST(TabfillFiles, LoadsThroughSymbolicLinks) {
  const std::string database = small_database();
  struct Case {
    const char* name;
    // Listed in the order they are followed, so the last one leads to the real file. A % is
    // understood only as the first character of a target.
    std::vector<std::pair<std::string, std::string>> links;  // link, target ("%": directory)
    std::string given;                                       // the name tabfill is given
  } cases[] = {
      {"link beside its target", {{"book.db", "real.db"}}, "book.db"},
      {"link into another directory", {{"book.db", "sub/real.db"}}, "book.db"},
      {"absolute link", {{"book.db", "%/sub/real.db"}}, "book.db"},
      {"chain of links", {{"a.db", "book.db"}, {"book.db", "sub/real.db"}}, "a.db"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
    std::string target = c.links.back().second;
    if (target[0] == '%') target = dir.path() + target.substr(1);
    // A relative target counts from the directory of its link, and all the links lie in `dir`.
    const std::string real = target[0] == '/' ? target : dir.file(target);
    testsupport::write_file(real, database);
    // Taken by value, because `to` is changed here while the table keeps its %.
    for (auto [link, to] : c.links) {
      if (to[0] == '%') to = dir.path() + to.substr(1);
      ASSERT_EQ(::symlink(to.c_str(), dir.file(link).c_str()), 0);
    }
    testsupport::write_file(dir.file("in.txt"), kInput);
    const RunResult r =
        testsupport::run_program(TABFILL_BIN, {dir.file(c.given), dir.file("in.txt")});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(read_file(real), expected_replace(database));
    const std::string real_base = real.substr(0, real.rfind('.'));
    // The backup lies beside the real file, even when the link is in another directory.
    EXPECT_EQ(read_file(real_base + ".bak"), database);
    EXPECT_FALSE(testsupport::file_exists(real_base + ".new"));
    for (const auto& [link, to] : c.links) {
      char buf[4096];
      const ssize_t n = ::readlink(dir.file(link).c_str(), buf, sizeof buf);
      std::string expected_to = to[0] == '%' ? dir.path() + to.substr(1) : to;
      // readlink adds no closing zero byte, so the length comes from its result. A failure gives
      // -1 and thus an empty string, which matches no target.
      EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), expected_to) << link;
    }
    if (real_base != dir.file("book")) {
      EXPECT_FALSE(testsupport::file_exists(dir.file("book.bak")));
    }
  }
  // A link that leads nowhere is a database that cannot be read.
  TempDir dir;
  ASSERT_EQ(::symlink("missing.db", dir.file("book.db").c_str()), 0);
  testsupport::write_file(dir.file("in.txt"), kInput);
  const RunResult r =
      testsupport::run_program(TABFILL_BIN, {dir.file("book.db"), dir.file("in.txt")});
  EXPECT_EQ(r.exit_status, 1);
  // The message names the place the link leads to, not the link that was given.
  EXPECT_EQ(r.err, "tabfill(0): can't read database: " + dir.file("missing.db") +
                       ": No such file or directory\n");
  EXPECT_FALSE(testsupport::file_exists(dir.file("missing.new")));
  EXPECT_FALSE(testsupport::file_exists(dir.file("book.new")));
}

// For text fields with the indirect flag, a dump loaded and dumped again
// gives the same text.
TEST_F(TabfillTest, RoundTripThroughTabspill) {
  testsupport::write_file(db(), testsupport::example_database());
  RunResult dump = testsupport::run_program(TABSPILL_BIN, {db()});
  ASSERT_EQ(dump.exit_status, 0) << dump.err;
  // Two empty dumps would also be equal, so the first must hold something for the comparison at
  // the end to mean anything.
  ASSERT_NE(dump.out, "");
  const std::string copy = dir_.file("copy.db");
  // The copy starts with the same records, and the load replaces them, so the second dump shows
  // just what came through the text.
  testsupport::write_file(copy, testsupport::example_database());
  testsupport::RunOptions o;
  o.stdin_data = dump.out;
  RunResult load = testsupport::run_program(TABFILL_BIN, {copy}, o);
  ASSERT_EQ(load.err, "");
  ASSERT_EQ(load.exit_status, 0);
  RunResult again = testsupport::run_program(TABSPILL_BIN, {copy});
  // The dumps are compared and not the database files, whose bytes may differ after a load.
  EXPECT_EQ(again.out, dump.out);
}

// A database whose only column is a time, a date or a field of a type that
// stores nothing writes a record without a value as the line "" in every
// form, which loads back as that record: not a blank line, which a load
// skips.
TEST_F(TabfillTest, RecordsOfOneEmptyValueLoadBackInEveryForm) {
  struct Database {
    const char* name;
    TestField field;
    std::vector<std::string> bodies;
  };
  // Builds the DATA body of a database with the single field `f`; `set` puts the value in, or
  // leaves it out.
  const auto body = [](const TestField& f, auto set) {
    DataBody b({f});
    set(b);
    return b.bytes();
  };
  const TestField time = testsupport::time_field("&Time", 0);
  const TestField date = testsupport::date_field("&Date", 0);
  const TestField separator = {11, 0, 0, 0, "Separator", {}};
  const auto no_time = [](DataBody& b) { b.no_time(0); };
  const auto no_date = [](DataBody& b) { b.no_date(0); };
  const auto nothing = [](DataBody&) {};
  const std::vector<Database> databases = {
      {"time",
       time,
       {body(time, no_time), body(time, [](DataBody& b) { b.time(0, 600); }), body(time, no_time)}},
      {"date",
       date,
       {body(date, no_date), body(date, [](DataBody& b) { b.date(0, 1994, 7, 5); }),
        body(date, no_date)}},
      {"no value", separator, {body(separator, nothing), body(separator, nothing)}},
  };
  struct Form {
    std::vector<std::string> dump, load;
  };
  // The options to dump with, and those that read the result back. The -w form needs none for
  // loading.
  const std::vector<Form> forms = {
      {{}, {}}, {{"-w"}, {}}, {{"--csv"}, {"--csv"}}, {{"--json"}, {"--json"}}};
  const std::string source = dir_.file("source.db");
  for (const Database& d : databases) {
    // `original` and `loaded` are filled side by side: the same bodies under the same numbers,
    // once as the source and once as the file expected after the load.
    DbBuilder original;
    original.field(d.field);
    IndexedDbBuilder loaded(original.bytes());
    loaded.record(kTypeFieldDef, 0, d.field.body(), 0);
    for (std::uint16_t n = 0; n < d.bodies.size(); ++n) {
      original.data(n, d.bodies[n]);
      loaded.record(kTypeData, n, d.bodies[n]);
    }
    const std::string expected = loaded.category("").finish();
    testsupport::write_file(source, original.bytes());
    for (const Form& form : forms) {
      SCOPED_TRACE(std::string(d.name) + (form.dump.empty() ? "" : " " + form.dump[0]));
      std::vector<std::string> dump_args = form.dump;
      dump_args.push_back(source);
      const RunResult dump = testsupport::run_program(TABSPILL_BIN, dump_args);
      ASSERT_EQ(dump.exit_status, 0) << dump.err;
      std::vector<std::string> load_args = form.load;
      load_args.push_back(db());
      // The target already holds the same records. The load must replace them, so a skipped empty
      // line would leave fewer records than expected, not the old ones.
      testsupport::write_file(db(), original.bytes());
      const RunResult load = fill(load_args, dump.out);
      ASSERT_EQ(load.exit_status, 0) << load.err;
      EXPECT_TRUE(read_file(db()) == expected);
    }
  }
}

// What a text loads as, seen through a dump of the loaded database, or the
// message that refuses it.
TEST_F(TabfillTest, TextIsLoadedExactlyOrRefused) {
  const std::vector<TestField> fields = {
      testsupport::text_field("&Name", 0), testsupport::text_field("&Phone", 2),
      testsupport::time_field("&Time", 4), testsupport::date_field("&Date", 6)};
  DbBuilder builder;
  builder.fields(fields);
  const std::string database = builder.bytes();
  // The header line that every dump of this database starts with, shared by the cases that load.
  const std::string head = "\"&Name\",\"&Phone\",\"&Time\",\"&Date\"\n";
  struct Case {
    const char* name;
    std::string text;
    std::string dump;  // empty: refused with `message`
    std::string message;
  };
  // In the CR CR LF case the open quote is on the fourth line, so the message says 4 only if each
  // CR CR LF ends one line. A time of 5 loads as 0005, five minutes past midnight. Spaces and a
  // plus sign are allowed before a value, but a space after it is refused, and there the message
  // repeats the value in quotes to make the space visible.
  const std::vector<Case> cases = {
      {"lone CR line ends", "&Name,&Phone\rAlice,111\rZed,222\r",
       head + "\"Alice\",\"111\",,\n\"Zed\",\"222\",,\n", ""},
      {"CR CR LF is one line end", "&Name\r\r\n\r\r\nA\r\r\n\"B\r\r\n", "",
       "tabfill(4): unmatched \" marks"},
      {"octal escape cut by a line end", "&Name\nA\\1\nBC\nD\n", "",
       "tabfill(2): \\1 is not a valid escape"},
      {"octal escape above 377", "&Name\n\\400\n", "", "tabfill(2): \\400 is not a valid escape"},
      {"times and dates in every form",
       "&Name,&Time,&Date\nA,9:30,1994-07-05\nB, +0930,+19940705\nC,5,\nD,23:59,20991231\n",
       head + "\"A\",\"\",0930,19940705\n\"B\",\"\",0930,19940705\n\"C\",\"\",0005,\n"
              "\"D\",\"\",2359,20991231\n",
       ""},
      {"hours past 23", "&Time\n25:00\n", "",
       "tabfill(2): 25:00 is not a valid time (field '&Time')"},
      {"a dot in a time", "&Time\n9.30\n", "",
       "tabfill(2): 9.30 is not a valid time (field '&Time')"},
      {"no digits", "&Time\nabc\n", "", "tabfill(2): abc is not a valid time (field '&Time')"},
      {"characters after a time", "&Time\n0930x\n", "",
       "tabfill(2): 0930x is not a valid time (field '&Time')"},
      {"characters after a date", "&Date\n19940705 \n", "",
       "tabfill(2): 19940705  is not a valid date (field '&Date', value '19940705 ')"},
      {"month 13", "&Date\n1994-13-01\n", "",
       "tabfill(2): 1994-13-01 is not a valid date (field '&Date')"},
      {"control bytes in a time", "&Time\n\\033[31m\n", "",
       "tabfill(2): \\033[31m is not a valid time (field '&Time')"},
      {"control bytes in a name", "\"\x1b[31mRED\"\n", "",
       "tabfill(1): can't match field '\\033[31mRED'"},
      {"control bytes in an escape", "&Name\n\\x\x1b[\n", "",
       "tabfill(2): \\x\\033[ is not a valid escape"},
      {"byte order mark", "\xEF\xBB\xBF&Name,&Phone\nAlice,111\n", head + "\"Alice\",\"111\",,\n",
       ""},
  };
  for (const Case& c : cases) {
    // The n keeps a backup from being left, which expect_failed would report in a later round. The
    // q silences the warning about fields missing from the input, so a load that works must print
    // nothing at all.
    RunResult r = fill_text(database, c.text, {"-nq"});
    if (c.dump.empty()) {
      expect_failed(r, database, c.message);
      continue;
    }
    ASSERT_EQ(r.err, "") << c.name;
    ASSERT_EQ(r.exit_status, 0) << c.name;
    EXPECT_EQ(testsupport::run_program(TABSPILL_BIN, {db()}).out, c.dump) << c.name;
  }
}

}  // namespace
}  // namespace tab
