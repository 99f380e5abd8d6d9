// Runs the built tabspill on databases made by the builder and compares
// the exact standard output, standard error and exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <string>
#include <utility>
#include <vector>

#include "format/bytes.h"
#include "tests/e2e_run.h"
#include "testsupport/db_builder.h"
#include "testsupport/run_program.h"

namespace tab::testsupport {
namespace {

const std::string kAppWarning =
    "warning: database contains application-specific records not handled by tabspill\n";
// Names the first record whose fields lie outside it.
std::string outside_warning(int number, std::size_t offset) {
  return "warning: database contains records with fields outside their record (first: record " +
         std::to_string(number) + " at offset " + std::to_string(offset) + ")\n";
}

const std::string kExampleHeader =
    "\"&Name\",\"&Company\",\"&Phone\",\"C&ategory\",\"Call &time\",\"&Birthday\","
    "\"&Private\",\"&Favourite\",\"&Home\",\"&Work\",\"&Note\"\n";
const std::string kExampleRecords =
    "\"Ada Byron\",\"Analytical Engines\",\"+44 20 7946 0018\",\"Work;Friends\",0930,19151210,"
    "0,1,0,1,\"Met at the \\\"Harbour\\\" fair.\\nLikes caf\\351 au lait.\"\n"
    "\"Grace Hopper\",\"\",\"555-0199\",\"Family\",,19061209,1,0,1,0,\"\"\n"
    "\"Jos\\351 \\\"Pepe\\\" Garc\\355a\",\"Back\\\\slash, Inc.\",\"\",\"\",0000,,0,0,0,0,"
    "\"Call before 10.\"\n";

TEST(Tabspill, DumpsTheExampleDatabase) {
  Spill s;
  expect_run(s.run(example_database(), {}), kExampleHeader + kExampleRecords, kAppWarning, 0);
}

TEST(Tabspill, OptionsChangeWhatIsWritten) {
  Spill s;
  const std::string db = example_database();
  // -o drops the note column from the header and from every record.
  RunResult r = s.run(db, {"-oq"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
            kExampleHeader.substr(0, kExampleHeader.rfind(",\"&Note\"")) + "\n");
  EXPECT_EQ(r.out.find("Harbour"), std::string::npos);
  // -s writes 8-bit bytes as they are.
  r = s.run(db, {"-sqn"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_NE(r.out.find("caf\xE9 au lait"), std::string::npos);
  EXPECT_NE(r.out.find("Jos\xE9 \\\"Pepe\\\" Garc\xED"
                       "a"),
            std::string::npos);
}

TEST(Tabspill, HeaderErrors) {
  const std::string good = DbBuilder().bytes();
  struct Case {
    std::string name;
    std::string db;
    std::string err;
  } cases[] = {
      {"bad signature", "hcX" + good.substr(3), "not a valid database"},
      {"lower-case signature", "HCD" + good.substr(3), "not a valid database"},
      {"versions swapped", DbBuilder().header_byte(10, 1).header_byte(11, 2).bytes(),
       "wrong version of database format"},
      {"version 3", DbBuilder().header_byte(10, 3).bytes(), "wrong version of database format"},
  };
  Spill s;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_run(s.run(c.db, {}), "", s.about_db(c.err), 1);
  }
  // Every too-short prefix of a header.
  for (std::size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE(n);
    expect_run(s.run(good.substr(0, n), {}), "",
               s.about_db(n < 4 ? "not a valid database" : "read error"), 1);
  }
}

// The name of the database in a message is printable: a line end in it
// cannot split the message.
TEST(Tabspill, DatabaseNameInMessagesIsPrintable) {
  TempDir dir;
  const std::string db = dir.file("bad\nname\x1b.db");
  write_file(db, "hcX");
  expect_run(run_program(TABSPILL_BIN, {db}), "",
             "tabspill: not a valid database: " + dir.path() + "/bad\\012name\\033.db\n", 1);
}

TEST(Tabspill, FilesThatCannotBeOpened) {
  TempDir dir;
  expect_run(
      run_program(TABSPILL_BIN, {dir.file("missing.dat")}), "",
      "tabspill: can't open database: " + dir.file("missing.dat") + ": No such file or directory\n",
      1);
  expect_run(run_program(TABSPILL_BIN, {dir.path()}), "",
             "tabspill: can't open database: " + dir.path() + ": Is a directory\n", 1);
  // A FIFO without a writer would block the open, and a FIFO or device
  // would be read as a stream that cannot be read twice.
  const std::string fifo = dir.file("fifo.dat");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& name : {fifo, std::string("/dev/null")}) {
    SCOPED_TRACE(name);
    expect_run(run_program(TABSPILL_BIN, {name}), "",
               "tabspill: can't open database: " + name + ": not a regular file\n", 1);
  }
}

TEST(Tabspill, KindWarnings) {
  Spill s;
  const auto fs = std::vector<TestField>{text_field("Name", 0)};
  for (auto [kind, warning] :
       {std::pair<std::uint8_t, std::string>{
            'W', "warning: world time databases cannot be loaded with tabfill\n"},
        {'2', "warning: appointment book databases cannot be loaded with tabfill\n"}}) {
    std::string db = DbBuilder(kind).fields(fs).data(0, DataBody(fs).text(0, "x").bytes()).bytes();
    expect_run(s.run(db, {}), "\"Name\"\n\"x\"\n", warning, 0);
    expect_run(s.run(db, {"-q"}), "\"Name\"\n\"x\"\n", "", 0);
  }
}

TEST(Tabspill, EveryFieldType) {
  std::vector<TestField> fs = every_type_fields();
  fs.push_back({200, 0, 0, 0, "app200", {}});
  DbBuilder db;
  db.fields(fs);
  db.note(7, "n\x01\r");
  db.data(0, DataBody(fs)
                 .flag(0, true)
                 .text(2, "three")
                 .text(3, "")
                 .text(4, "five")
                 .text(5, "13")
                 .text(6, "15")
                 .text(7, "A;B")
                 .time(8, 23 * 60 + 59)
                 .date(9, 2099, 12, 31)
                 .choice(11)
                 .note(12, 7)
                 .bytes());
  db.data(
      1,
      DataBody(fs).flag(1, true).time(8, kNoTime).no_date(9).choice(10).note(12, kNoNote).bytes());
  Spill s;
  expect_run(
      s.run(db.bytes(), {}),
      "\"byte flag\",\"word flag\",\"t3\",\"t4\",\"t5\",\"t13\",\"t15\",\"cat\",\"time\","
      "\"date\",\"one\",\"two\",\"note\",\"t11\",\"t12\",\"t14\"\n"
      "1,0,\"three\",\"\",\"five\",\"13\",\"15\",\"A;B\",2359,20991231,0,1,\"n\\001\\r\",,,\n"
      "0,1,\"\",\"\",\"\",\"\",\"\",\"\",,,1,0,\"\",,,\n",
      "warning: application-defined field 'app16' skipped\n"
      "warning: application-defined field 'app200' skipped\n",
      0);
}

TEST(Tabspill, Notes) {
  const std::vector<TestField> fs = {text_field("name", 0), note_field("note", 2)};
  DbBuilder db;
  db.fields(fs);
  db.note(3, "first\nline\xE9", kDeletedFlag);  // the deleted flag is not consulted
  db.note(3, "later duplicate");
  db.note(4, std::string("cut\0here", 8));
  db.data(0, DataBody(fs).text(0, "a").note(1, 3).bytes());
  db.data(1, DataBody(fs).text(0, "b").note(1, 9).bytes());
  db.data(2, DataBody(fs).text(0, "c").note(1, 4).bytes());
  db.data(3, DataBody(fs).text(0, "d").note(1, 9).bytes());
  Spill s;
  const std::string out =
      "\"name\",\"note\"\n\"a\",\"first\\nline\\351\"\n\"b\",\"\"\n\"c\",\"cut\"\n\"d\",\"\"\n";
  const std::string missing = "warning: note record 9 not found!\n";
  expect_run(s.run(db.bytes(), {}), out, missing + missing, 0);
  expect_run(s.run(db.bytes(), {"-q"}), out, "", 0);
  // A NOTE behind the INDEX record is past the end of the stream.
  DbBuilder after = DbBuilder().fields(fs);
  after.data(0, DataBody(fs).text(0, "a").note(1, 1).bytes()).index(2).note(1, "hidden");
  expect_run(s.run(after.bytes(), {}), "\"name\",\"note\"\n\"a\",\"\"\n",
             "warning: note record 1 not found!\n", 0);
}

// A note is read the same whether it lies near its DATA record or more than
// a read buffer before or after it, and when one is read after the other.
TEST(Tabspill, NotesNearAndFarFromTheirRecords) {
  const std::vector<TestField> fs = {text_field("name", 0), note_field("note", 2)};
  const std::string filler(60000, 'f');
  const std::string long_note = std::string(40000, 'n') + "\x01";
  DbBuilder db;
  db.fields(fs);
  db.note(0, "far before");
  for (std::uint16_t i = 0; i < 6; ++i) db.record(3, i, filler);
  db.note(1, long_note);
  db.data(0, DataBody(fs).text(0, "a").note(1, 0).bytes());
  db.data(1, DataBody(fs).text(0, "b").note(1, 1).bytes());
  db.data(2, DataBody(fs).text(0, "c").note(1, 2).bytes());
  db.data(3, DataBody(fs).text(0, "d").note(1, 0).bytes());
  for (std::uint16_t i = 6; i < 12; ++i) db.record(3, i, filler);
  db.note(2, "far after");
  db.data(4, DataBody(fs).text(0, "e").note(1, 1).bytes());
  Spill s;
  const std::string long_text = std::string(40000, 'n') + "\\001";
  const std::string out = "\"name\",\"note\"\n\"a\",\"far before\"\n\"b\",\"" + long_text +
                          "\"\n\"c\",\"far after\"\n\"d\",\"far before\"\n\"e\",\"" + long_text +
                          "\"\n";
  expect_run(s.run(db.bytes(), {}), out, "", 0);

  // A note that begins in the first 256 KiB of records and ends after them.
  DbBuilder across;
  across.fields(fs);
  across.data(0, DataBody(fs).text(0, "x").note(1, 7).bytes());
  const std::size_t note_at = kDatabaseHeaderSize + 256 * 1024 - 1000;
  for (std::uint16_t i = 0; across.bytes().size() + kRecordHeaderSize < note_at; ++i) {
    std::size_t room = note_at - across.bytes().size() - 2 * kRecordHeaderSize;
    across.record(3, i, std::string(room > 60000 ? 50000 : room, 'f'));
  }
  across.note(7, std::string(5000, 'm'));
  expect_run(s.run(across.bytes(), {}),
             "\"name\",\"note\"\n\"x\",\"" + std::string(5000, 'm') + "\"\n", "", 0);
}

TEST(Tabspill, DeletedAndApplicationRecords) {
  const std::vector<TestField> fs = {text_field("name", 0)};
  DbBuilder db;
  db.fields(fs).record(20, 0, "x").record(25, 0, "y").record(14, 0, "");
  db.data(0, DataBody(fs).text(0, "gone").bytes(), kDeletedFlag);
  db.data(1, DataBody(fs).text(0, "kept").bytes(), kWrittenStatus);
  Spill s;
  expect_run(s.run(db.bytes(), {}), "\"name\"\n\"kept\"\n", kAppWarning, 0);
}

// A field name holding control bytes cannot split a warning or reach the
// terminal: they are written as octal escapes.
TEST(Tabspill, WarningsAreOneLineOfPrintableText) {
  DbBuilder db;
  db.field({16, 0, 0, 0, "a\x1b[2J\nb\x7f\xe9", {}});
  Spill s;
  expect_run(s.run(db.bytes(), {}), "\n",
             "warning: application-defined field 'a\\033[2J\\012b\\177\\351' skipped\n", 0);
}

TEST(Tabspill, EmptyDatabasesAndFieldlessRecords) {
  Spill s;
  expect_run(s.run(DbBuilder().bytes(), {}), "\n", "", 0);
  expect_run(s.run(DbBuilder().bytes(), {"-n"}), "", "", 0);
  DbBuilder db;
  db.field({2, 0, kNoDataFlag, 0, "hidden", {}}).data(0, "abc").data(1, "");
  expect_run(s.run(db.bytes(), {}), "\n\n\n", "", 0);
}

TEST(Tabspill, ManyFields) {
  std::vector<TestField> fs;
  for (int i = 0; i < 150; ++i) fs.push_back(choice_field("c" + std::to_string(i), 0, i % 3));
  DbBuilder db;
  db.fields(fs).data(0, DataBody(fs).choice(2).bytes());
  Spill s;
  RunResult r = s.run(db.bytes(), {"-n"});
  std::string line;
  for (int i = 0; i < 150; ++i) line += std::string(i ? "," : "") + (i % 3 == 2 ? "1" : "0");
  expect_run(r, line + "\n", "", 0);
}

TEST(Tabspill, WrapsLongLines) {
  const std::vector<TestField> fs = {text_field("text", 0), date_field("date", 2)};
  DbBuilder db;
  db.fields(fs).data(0, DataBody(fs).text(0, std::string(66, 'x')).date(1, 1994, 7, 5).bytes());
  Spill s;
  // The quoted text ends at column 68, the comma takes 69, the date breaks
  // after one digit.
  expect_run(s.run(db.bytes(), {"-wn"}), "\"" + std::string(66, 'x') + "\",1\\\n9940705\n", "", 0);
  db = DbBuilder();
  db.fields(fs).data(0, DataBody(fs).text(0, std::string(200, 'y')).no_date(1).bytes());
  expect_run(s.run(db.bytes(), {"-wn"}),
             "\"" + std::string(70, 'y') + "\\\n" + std::string(71, 'y') + "\\\n" +
                 std::string(59, 'y') + "\",\n",
             "", 0);
}

TEST(Tabspill, StreamEndsAtIndexRecord) {
  const std::vector<TestField> fs = {text_field("name", 0)};
  DbBuilder db;
  db.fields(fs).data(0, DataBody(fs).text(0, "a").bytes()).index(3);
  db.data(1, DataBody(fs).text(0, "after index").bytes());
  Spill s;
  expect_run(s.run(db.bytes(), {}), "\"name\"\n\"a\"\n", "", 0);
}

TEST(TabspillDamage, ShortBodiesAreReadErrors) {
  const std::vector<TestField> fs = {text_field("name", 0), note_field("note", 2)};
  DbBuilder db;
  db.fields(fs).data(0, DataBody(fs).text(0, "a").note(1, kNoNote).bytes());
  const std::size_t first_data_end = db.bytes().size();
  db.data(1, DataBody(fs).text(0, "second").note(1, kNoNote).bytes());
  Spill s;
  // Every cut inside the second DATA body.
  for (std::size_t n = first_data_end + 6; n < db.bytes().size(); ++n) {
    SCOPED_TRACE(n);
    expect_run(s.run(db.truncated(n), {}), "\"name\",\"note\"\n\"a\",\"\"\n",
               s.about_db("read error"), 1);
  }
  // A FIELDDEF cut short.
  DbBuilder fd;
  fd.fields(fs);
  expect_run(s.run(fd.truncated(fd.bytes().size() - 3), {}), "", s.about_db("read error"), 1);
  // A NOTE cut short, but only when it is dumped.
  DbBuilder note;
  note.fields(fs).data(0, DataBody(fs).text(0, "a").note(1, 0).bytes()).note(0, "note text");
  const std::string cut = note.truncated(note.bytes().size() - 2);
  expect_run(s.run(cut, {}), "\"name\",\"note\"\n\"a\",", s.about_db("read error"), 1);
  // Also where it is not dumped, and inside a skipped record or a header.
  expect_run(s.run(cut, {"-o"}), "\"name\"\n\"a\"\n", s.about_db("read error"), 1);
  DbBuilder other;
  other.fields(fs).data(0, DataBody(fs).text(0, "a").note(1, kNoNote).bytes()).record(7, 0, "0123");
  const std::string dumped = "\"name\",\"note\"\n\"a\",\"\"\n";
  expect_run(s.run(other.bytes(), {}), dumped, "", 0);
  expect_run(s.run(other.truncated(other.bytes().size() - 1), {}), dumped, s.about_db("read error"),
             1);
  expect_run(s.run(other.bytes() + "\x0b\x00\x10", {}), dumped, s.about_db("read error"), 1);
}

// A file that tabfill wrote ends with the index table its header points
// at. Cut at a record boundary before it, the file has lost the records
// after the cut: every form writes what the same bytes without an index
// table give (the lines of the records before the cut; the field listing
// nothing), then "tabspill: read error", exit 1. Cut inside the index
// table, the dump is complete.
TEST(TabspillDamage, CutAtARecordBoundaryBeforeTheIndexIsAReadError) {
  Spill s;
  const std::string full = s.run(example_database(), {"-q"}).out;
  RunOptions load;
  load.stdin_data = full;
  const RunResult loaded = run_program(TABFILL_BIN, {"-n", s.db_path}, load);
  ASSERT_EQ(loaded.exit_status, 0) << loaded.err;
  const std::string db = read_file(s.db_path);
  const std::uint32_t index_at = get_u32(db.data() + kIndexOffsetOffset);
  // Every record boundary up to the INDEX record, with the number of DATA
  // records before it; and the end of the field definitions.
  std::vector<std::pair<std::size_t, std::size_t>> boundaries;
  std::size_t at = kDatabaseHeaderSize, data = 0, fields_end = 0;
  while (at < index_at) {
    const RecordHeader h = decode_record_header(db.substr(at));
    ASSERT_GE(h.length, kRecordHeaderSize);
    boundaries.emplace_back(at, data);
    at += h.length;
    data += h.type == kTypeData;
    if (h.type == kTypeFieldDef) fields_end = at;
  }
  ASSERT_EQ(at, index_at);
  ASSERT_EQ(data, 3u);
  boundaries.emplace_back(at, data);

  struct Form {
    std::vector<std::string> args;
    bool writes_lines;
  };
  const std::vector<Form> forms = {{{}, true},
                                   {{"-n"}, true},
                                   {{"-w"}, true},
                                   {{"--csv"}, true},
                                   {{"--json"}, true},
                                   {{"--header"}, true},
                                   {{"--header", "--csv"}, true},
                                   {{"--fields"}, false},
                                   {{"--fields", "--json"}, false}};
  for (const auto& [cut_at, data_before] : boundaries) {
    const std::string cut = db.substr(0, cut_at);
    std::string unindexed = cut;
    put_u32(unindexed.data() + kIndexOffsetOffset, 0);
    for (const Form& form : forms) {
      std::vector<std::string> args = form.args;
      args.insert(args.begin(), "-q");
      SCOPED_TRACE(std::to_string(cut_at) + " " + args.back());
      const RunResult whole = s.run(unindexed, args);
      EXPECT_EQ(whole.exit_status, 0) << whole.err;
      expect_run(s.run(cut, args), form.writes_lines ? whole.out : "", s.about_db("read error"), 1);
      if (form.args.empty() && cut_at >= fields_end) {
        // The header line and the lines of the records before the cut.
        std::size_t end = 0;
        for (std::size_t line = 0; line <= data_before; ++line) end = full.find('\n', end) + 1;
        EXPECT_EQ(whole.out, full.substr(0, end));
      }
    }
  }
  expect_run(s.run(db.substr(0, index_at + kRecordHeaderSize), {"-q"}), full, "", 0);
  expect_run(s.run(db, {"-q"}), full, "", 0);
}

TEST(TabspillDamage, RecordLengthBelowSixIsFatal) {
  const std::vector<TestField> fs = {text_field("name", 0)};
  for (std::uint16_t length : {0, 1, 5}) {
    SCOPED_TRACE(length);
    DbBuilder db;
    db.fields(fs).data(0, DataBody(fs).text(0, "a").bytes());
    const std::size_t offset = db.bytes().size();
    db.record(kTypeData, 1, "", 0, length).data(2, DataBody(fs).text(0, "b").bytes());
    Spill s;
    const std::string message = s.about_db("bad record length " + std::to_string(length) +
                                           " at offset " + std::to_string(offset));
    expect_run(s.run(db.bytes(), {}), "\"name\"\n\"a\"\n", message, 1);
    // The header line alone stops at the same damage, after the line.
    expect_run(s.run(db.bytes(), {"--header"}), "\"name\"\n", message, 1);
  }
}

TEST(TabspillDamage, ValuesOutsideTheirRecordAreWrittenEmpty) {
  const std::vector<TestField> fs = {text_field("text", 0),   flag_field("flag", 2, 1),
                                     time_field("time", 4),   date_field("date", 6),
                                     choice_field("c", 9, 1), note_field("note", 10)};
  // A body that ends inside the slots: everything past byte 3 is outside.
  const std::string inside_text =
      DataBody(fs).text(0, "x").no_time(2).no_date(3).note(5, kNoNote).bytes();
  std::string short_body = std::string("\x0d\x00\x01\x00", 4);
  DbBuilder db;
  db.fields(fs);
  db.data(7, "", kDeletedFlag);  // deleted records are not dumped, so never named
  const std::size_t first_offset = db.bytes().size();
  db.data(0, short_body);
  db.data(1, std::string("\xF0\x00", 2));                     // text pointer past the end
  db.data(2, inside_text.substr(0, inside_text.size() - 1));  // text without its zero byte
  Spill s;
  const std::string out =
      "\"text\",\"flag\",\"time\",\"date\",\"c\",\"note\"\n"
      "\"\",1,,,0,\"\"\n"
      "\"\",0,,,0,\"\"\n"
      "\"x\",0,,,0,\"\"\n";
  expect_run(s.run(db.bytes(), {}), out, outside_warning(0, first_offset), 0);
  expect_run(s.run(db.bytes(), {"-q"}), out, "", 0);
}

TEST(TabspillOutput, FailedWritesAreReported) {
  Spill s;
  RunOptions to_full;
  to_full.stdout_path = "/dev/full";
  RunResult full = s.run(example_database(), {"-q"}, to_full);
  expect_run(full, "", "tabspill: can't write to standard output: No space left on device\n", 1);

  RunOptions to_closed;
  to_closed.stdout_closed_pipe = true;
  RunResult closed = s.run(example_database(), {"-q"}, to_closed);
  if (closed.signaled) {
    EXPECT_EQ(closed.signal, SIGPIPE);
  } else {
    expect_run(closed, "", "tabspill: can't write to standard output: Broken pipe\n", 1);
  }
}

}  // namespace
}  // namespace tab::testsupport
