// tabspill --csv/--json piped into tabfill --csv/--json, run as programs on
// databases made by the builder: the loaded database is byte for byte the
// one the native text gives, and refusals leave everything as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "format/layout.h"
#include "tests/e2e_run.h"
#include "testsupport/db_builder.h"
#include "testsupport/run_program.h"

namespace tab {
namespace {

using testsupport::DataBody;
using testsupport::DbBuilder;
using testsupport::read_file;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::TestField;

using testsupport::fill;
using testsupport::spill;

std::string all_bytes_but_zero() {
  std::string s;
  for (int b = 1; b < 256; ++b) s.push_back(static_cast<char>(b));
  return s;
}

// Every field type, with texts that hold the separators and quotes of every
// form, line ends, control bytes and every 8-bit byte; notes, categories, a
// deleted record and an application-specific one.
std::string every_type_database() {
  const std::vector<TestField> f = testsupport::every_type_fields();
  DbBuilder db;
  db.fields(f).category("Work;Home");
  db.note(0, "note, with \"quotes\"\r\nand\nlines\r\x01\x1F\x7F");
  db.note(1, all_bytes_but_zero());
  db.data(0, DataBody(f)
                 .flag(0, true)
                 .text(2, " leading and trailing ")
                 .text(3, "a,b;c\"d\"")
                 .text(4, "caf\xE9 \x82\x89 \xFF\xA4")
                 .text(5, "\t\x1B[0m\\n\\")
                 .text(6, "\r\n")
                 .text(7, "Work;Pets")
                 .time(8, 23 * 60 + 59)
                 .date(9, 2099, 12, 31)
                 .choice(10)
                 .note(12, 0)
                 .bytes());
  db.data(1, DataBody(f).flag(1, true).no_time(8).no_date(9).choice(11).note(12, kNoNote).bytes());
  db.data(2, DataBody(f).text(2, "gone").bytes(), kDeletedFlag);
  db.data(
      3,
      DataBody(f).text(2, all_bytes_but_zero()).time(8, 0).date(9, 1900, 1, 1).note(12, 1).bytes());
  db.record(20, 0, "application");
  return db.bytes();
}

std::string one_text_database() {
  const std::vector<TestField> f = {testsupport::text_field("Only", 0)};
  DbBuilder db;
  db.fields(f).data(0, DataBody(f).bytes()).data(1, DataBody(f).text(0, " ").bytes());
  return db.bytes();
}

class CsvJsonPrograms : public ::testing::Test {
 protected:
  // Loads the dump of `source` made with `form` into a copy of `target`
  // and returns the loaded copy.
  std::string round_trip(const std::string& source, const std::string& target,
                         const std::vector<std::string>& form, bool append) {
    return round_trip(source, target, form, form, append);
  }
  // The same with the options of the dump and of the load apart.
  std::string round_trip(const std::string& source, const std::string& target,
                         const std::vector<std::string>& dump_form,
                         const std::vector<std::string>& load_form, bool append) {
    const std::string src = dir_.file("src.db");
    const std::string copy = dir_.file("copy.db");
    testsupport::write_file(src, source);
    testsupport::write_file(copy, target);
    std::vector<std::string> dump_args = dump_form;
    dump_args.insert(dump_args.begin(), "-q");
    dump_args.push_back(src);
    RunResult dump = spill(dump_args);
    EXPECT_EQ(dump.exit_status, 0) << dump.err;
    std::vector<std::string> load_args = load_form;
    if (append) load_args.push_back("-a");
    load_args.push_back(copy);
    RunResult load = fill(load_args, dump.out);
    EXPECT_EQ(load.exit_status, 0) << load.err;
    return read_file(copy);
  }

  TempDir dir_;
};

TEST_F(CsvJsonPrograms, RoundTripsGiveTheDatabaseOfTheNativeText) {
  const std::string databases[] = {every_type_database(), testsupport::example_database(),
                                   one_text_database()};
  // The options of the dump, then those of the load.
  using Options = std::vector<std::string>;
  const std::pair<Options, Options> forms[] = {
      {{"--csv"}, {"--csv"}},
      {{"--json"}, {"--json"}},
      {{"--csv", "--charset", "CP850"}, {"--csv", "--charset", "CP850"}},
      {{"--json", "--charset=CP850"}, {"--json", "--charset=CP850"}},
      {{"--csv", "--delimiter", ";"}, {"--csv", "--delimiter", ";"}},
      {{"--csv", "--delimiter=tab"}, {"--csv", "--delimiter", "\t"}},
      {{"--csv", "--delimiter", "|", "--quote-all"}, {"--csv", "--delimiter=|"}},
      {{"--csv", "--quote-all", "--charset", "CP850"}, {"--csv", "--charset", "CP850"}},
  };
  for (const std::string& db : databases) {
    for (bool append : {false, true}) {
      const std::string native = round_trip(db, db, {}, append);
      for (const auto& [dump_form, load_form] : forms) {
        SCOPED_TRACE(::testing::PrintToString(dump_form) + (append ? " -a" : ""));
        EXPECT_TRUE(round_trip(db, db, dump_form, load_form, append) == native);
      }
    }
  }
}

// Each set round-trips every character it defines, alone and among the
// others: the databases loaded from its CSV and JSON dumps are the one the
// native text gives. The dump holds the set's letters.
TEST_F(CsvJsonPrograms, EveryCharacterOfATakenSetRoundTrips) {
  struct Set {
    const char* name;
    std::string undefined;  // bytes the set does not define
    std::string sample;     // one byte and its UTF-8 form
    std::string sample_utf8;
  };
  const Set sets[] = {
      {"CP437", "", "\x82", "\xC3\xA9"},
      {"CP850", "", "\x9C", "\xC2\xA3"},
      {"KOI8-R", "", "\xE1", "\xD0\xB0"},
      {"ISO-8859-15", "", "\xA4", "\xE2\x82\xAC"},
      {"CP1252", "\x81\x8D\x8F\x90\x9D", "\x80", "\xE2\x82\xAC"},
  };
  const std::vector<TestField> f = {testsupport::text_field("Name", 0),
                                    testsupport::note_field("Note", 2)};
  for (const Set& set : sets) {
    SCOPED_TRACE(set.name);
    std::string defined;
    for (int b = 1; b < 256; ++b) {
      if (set.undefined.find(static_cast<char>(b)) == std::string::npos) {
        defined.push_back(static_cast<char>(b));
      }
    }
    DbBuilder db;
    db.fields(f).note(0, defined);
    db.data(0, DataBody(f).text(0, defined).note(1, 0).bytes());
    for (std::size_t i = 0; i < defined.size(); ++i) {
      db.data(static_cast<std::uint16_t>(i + 1),
              DataBody(f).text(0, "a" + defined.substr(i, 1)).note(1, kNoNote).bytes());
    }
    const std::string native = round_trip(db.bytes(), db.bytes(), {}, false);
    for (const char* form : {"--csv", "--json"}) {
      SCOPED_TRACE(form);
      EXPECT_TRUE(round_trip(db.bytes(), db.bytes(), {form, "--charset", set.name}, false) ==
                  native);
      EXPECT_NE(spill({"-q", form, "--charset", set.name, dir_.file("src.db")})
                    .out.find("a" + set.sample_utf8),
                std::string::npos);
    }
  }
}

// Sets in which a byte 0x01 to 0x7F does not convert alone to itself are
// refused by both programs, as an unknown one is, before anything is read
// or made: sets of two or four bytes a character, stateful sets, EBCDIC,
// and TCVN, which writes letters at 0x01 to 0x17.
TEST_F(CsvJsonPrograms, SetsThatDoNotWriteAsciiAsItselfAreRefused) {
  const std::string db = dir_.file("book.db");
  const std::string original = testsupport::example_database();
  testsupport::write_file(db, original);
  for (const char* set : {"UTF-16", "UTF-32", "UCS-2", "ISO-2022-JP", "ISO-2022-JP-2",
                          "ISO-2022-JP-3", "IBM037", "TCVN"}) {
    SCOPED_TRACE(set);
    const std::string refusal =
        "character set '" + std::string(set) + "' is not one byte per ASCII character\n";
    for (const char* form : {"--csv", "--json"}) {
      RunResult dump = spill({form, "--charset", set, db});
      EXPECT_EQ(dump.exit_status, 1);
      EXPECT_EQ(dump.err, "tabspill: " + refusal);
      EXPECT_EQ(dump.out, "");
      for (const char* check : {"--check", "-n"}) {
        RunResult load = fill({check, form, "--charset", set, db}, "Name\nx\n");
        EXPECT_EQ(load.exit_status, 1);
        EXPECT_EQ(load.err, "tabfill(0): " + refusal);
      }
    }
  }
  EXPECT_TRUE(read_file(db) == original);
  EXPECT_FALSE(testsupport::file_exists(dir_.file("book.new")));
}

TEST_F(CsvJsonPrograms, LookAlikeNamesComeBackToTheirFields) {
  // Names a load matches to one field: the JSON keys tell them apart.
  const std::vector<TestField> f = {
      testsupport::text_field("&Home", 0), testsupport::text_field("H&ome", 2),
      testsupport::text_field("&Call", 4), testsupport::text_field("C&ALL", 6)};
  DbBuilder db;
  db.fields(f).data(0, DataBody(f).text(0, "a").text(1, "b").text(2, "c").text(3, "d").bytes());
  const std::string copy = round_trip(db.bytes(), db.bytes(), {"--json"}, false);
  testsupport::write_file(dir_.file("loaded.db"), copy);
  EXPECT_EQ(spill({"-n", dir_.file("loaded.db")}).out, "\"a\",\"b\",\"c\",\"d\"\n");
}

TEST_F(CsvJsonPrograms, SpreadsheetLettersComeBackInTheNamedSet) {
  const std::vector<TestField> f = {testsupport::text_field("&Name", 0)};
  DbBuilder empty;
  empty.fields(f);
  const std::string db = dir_.file("book.db");
  testsupport::write_file(db, empty.bytes());
  const std::string csv = "\xEF\xBB\xBFName\r\nZo\xC3\xAB M\xC3\xBCller\r\n\"Fran\xC3\xA7ois\"\r\n";
  RunResult load = fill({"--csv", "--charset", "CP850", db}, csv);
  ASSERT_EQ(load.exit_status, 0) << load.err;
  // CP850: 0x89 is e with diaeresis, 0x81 u with diaeresis, 0x87 c cedilla.
  EXPECT_EQ(spill({"-n", db}).out, "\"Zo\\211 M\\201ller\"\n\"Fran\\207ois\"\n");
  EXPECT_EQ(spill({"-q", "--csv", "--bom", "--charset", "CP850", db}).out,
            "\xEF\xBB\xBFName\r\nZo\xC3\xAB M\xC3\xBCller\r\nFran\xC3\xA7ois\r\n");
  EXPECT_EQ(spill({"--json", "--charset=CP850", db}).out,
            "{\"Name\":\"Zo\xC3\xAB M\xC3\xBCller\"}\n{\"Name\":\"Fran\xC3\xA7ois\"}\n");
}

// Python's csv and json modules, and pandas where installed, read the dumps
// to the same values.
TEST_F(CsvJsonPrograms, PythonReadersAgree) {
  if (testsupport::run_program("/bin/sh", {"-c", "command -v python3"}).exit_status != 0) {
    GTEST_SKIP() << "python3 is not installed";
  }
  const std::string db = dir_.file("src.db");
  testsupport::write_file(db, every_type_database());
  testsupport::write_file(dir_.file("d.csv"), spill({"-q", "--csv", db}).out);
  testsupport::write_file(dir_.file("d.jsonl"), spill({"-q", "--json", db}).out);
  const std::string script = R"(
import csv, json, sys
d = sys.argv[1]
with open(d + "/d.csv", newline="", encoding="utf-8") as f:
    rows = list(csv.reader(f))
with open(d + "/d.jsonl", encoding="utf-8") as f:
    objects = [json.loads(line) for line in f]
def text(v):
    return "" if v is None else "1" if v is True else "0" if v is False else v
assert rows[0] == list(objects[0].keys()), (rows[0], list(objects[0]))
assert rows[1:] == [[text(v) for v in o.values()] for o in objects], (rows, objects)
try:
    import pandas
except ImportError:
    print("pandas is not installed")
    sys.exit(0)
frame = pandas.read_csv(d + "/d.csv", dtype=str, keep_default_na=False)
assert list(frame.columns) == rows[0]
assert frame.values.tolist() == rows[1:]
)";
  RunResult r = testsupport::run_program("/usr/bin/env", {"python3", "-c", script, dir_.path()});
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
}

TEST_F(CsvJsonPrograms, RefusedLoadsLeaveDatabaseAndBackup) {
  const std::string db = dir_.file("book.db");
  const std::string bak = dir_.file("book.bak");
  const std::string original = testsupport::example_database();
  const std::string old_backup = one_text_database();
  struct Case {
    std::vector<std::string> options;
    std::string input;
    std::string message;
  };
  const Case cases[] = {
      {{"--csv"},
       "Name\n5 \xE2\x82\xAC\n",
       "tabfill(2): field '&Name': character U+20AC is not in ISO-8859-1"},
      {{"--json"},
       "{\"Name\":\"5 \xE2\x82\xAC\"}\n",
       "tabfill(1): field '&Name': character U+20AC is not in ISO-8859-1"},
      {{"--csv", "--charset=CP850"},
       "Name,Note\nok,ok\nx,\"caf\xE9\"\n",
       "tabfill(3): field '&Note': byte 0xE9 is not valid UTF-8"},
      {{"--csv"}, "Name,Note\r\nAda,\"open\r\nnever closed\r\n", "tabfill(3): unmatched \" marks"},
      {{"--json"},
       "{\"Name\":\"Ada\"}\n{\"Name\":\"Bob\"\n",
       "tabfill(2): invalid JSON: The JSON document has an improper structure: missing or "
       "superfluous commas, braces, missing keys, etc."},
      {{"--json"},
       "{\"Private\":\"ja\"}\n",
       "tabfill(1): ja is not a valid flag (field '&Private')"},
      {{"--csv"},
       "Name,Call time\nAda,9:30 AM\nBob,09:30:15\n",
       "tabfill(3): 09:30:15 has seconds, a time field keeps minutes (field 'Call &time')"},
      {{"--json"},
       "[\n  {\n    \"Name\": \"Ada\"\n  },\n  {\n    \"Birthday\": \"1994-07-05 09:30:00\"\n  "
       "}\n]\n",
       "tabfill(5): 1994-07-05 09:30:00 is not a valid date (field '&Birthday')"},
      {{"--json"},
       "{\"Birthday\":19940705}\n",
       "tabfill(1): the value of 'Birthday' is a number, not a string or null"},
      {{"--json", "--charset", "NO-SUCH-SET"},
       "",
       "tabfill(0): unknown character set 'NO-SUCH-SET'"},
      // Characters whose bytes would dump as others: CP1258 writes a
      // combining mark after its letter as two bytes, which dump as one
      // character.
      {{"--csv", "--charset", "CP1258"},
       "Name\n\xC3\x80\nxA\xCC\x80\n",
       "tabfill(3): field '&Name': characters U+0041 U+0300 do not convert back to themselves "
       "in CP1258"},
      {{"--json", "--charset", "CP1258"},
       "{\"Name\":\"A\\u0300\"}\n",
       "tabfill(1): field '&Name': characters U+0041 U+0300 do not convert back to themselves "
       "in CP1258"},
      // A zero byte, raw in CSV, escaped in JSON, also before a long rest.
      {{"--csv"},
       "Name,Note\nx,\"a" + std::string(1, '\0') + "b\"\n",
       "tabfill(2): field '&Note': a text cannot hold a zero byte"},
      {{"--csv"},
       "Name\n" + std::string("a\0", 2) + std::string(70000, 'x') + "\n",
       "tabfill(2): field '&Name': a text cannot hold a zero byte"},
      {{"--json"},
       "{\"Name\":\"a\\u0000b\"}\n",
       "tabfill(1): field '&Name': a text cannot hold a zero byte"},
      // Longer than any record: cut short where it was read, and so named.
      {{"--csv"},
       "Name\n" + std::string(300000, 'x') + "\n",
       "tabfill(2): record of type 11 would be more than 65535 bytes long (field '&Name')"},
      {{"--json"},
       "{\"Note\":\"" + std::string(70000, 'x') + "\"}\n",
       "tabfill(1): record of type 9 would be more than 65535 bytes long (field '&Note')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    testsupport::write_file(db, original);
    testsupport::write_file(bak, old_backup);
    std::vector<std::string> args = c.options;
    args.push_back(db);
    RunResult r = fill(args, c.input);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, c.message + "\n");
    EXPECT_TRUE(read_file(db) == original) << "database changed";
    EXPECT_TRUE(read_file(bak) == old_backup) << "backup changed";
  }

  // An unknown character set is refused before anything is made beside the
  // database.
  std::remove(dir_.file("book.new").c_str());
  for (const char* form : {"--csv", "--json"}) {
    RunResult r = fill({form, "--charset=NO-SUCH-SET", db}, "");
    EXPECT_EQ(r.err, "tabfill(0): unknown character set 'NO-SUCH-SET'\n");
    EXPECT_FALSE(testsupport::file_exists(dir_.file("book.new"))) << form;
  }

  // A dump stops at a byte the named set does not define.
  const std::vector<TestField> f = {testsupport::text_field("Name", 0)};
  DbBuilder bad;
  bad.fields(f)
      .data(0, DataBody(f).text(0, "ok").bytes())
      .data(5, DataBody(f).text(0, "\x81").bytes());
  testsupport::write_file(db, bad.bytes());
  RunResult r = spill({"--json", "--charset", "CP1252", db});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "tabspill: record 5, field 'Name': byte 0x81 is not a character of CP1252: " +
                       db + " (line 2 of the dump)\n");
  EXPECT_EQ(r.out, "{\"Name\":\"ok\"}\n{");
}

// tabfill loads its JSON parser module from the one place relative to its
// own file, only for a run that reads JSON. A copy of the program without
// the module beside it loads text, and refuses JSON with a message that
// names the module's place, before any file is made beside the database.
TEST_F(CsvJsonPrograms, AParserModuleMissingIsRefusedBeforeAnyFile) {
  // The program's own file as /proc/self/exe names it: no symbolic links.
  const std::filesystem::path bin = std::filesystem::canonical(dir_.path()) / "bin";
  std::filesystem::create_directories(bin);
  const std::string program = bin / "tabfill";
  testsupport::write_file(program, read_file(TABFILL_BIN));
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  const std::string module = (bin / TAB_JSON_MODULE_PATH).lexically_normal();
  const std::string db = dir_.file("book.db");
  const std::string original = testsupport::example_database();
  testsupport::write_file(db, original);
  RunResult text = testsupport::run_program_on(program, {"-q", db}, spill({"-q", db}).out);
  EXPECT_EQ(text.exit_status, 0) << text.err;
  std::filesystem::remove(dir_.file("book.bak"));
  const std::string original_after = read_file(db);

  const std::string refused = "tabfill(0): can't load the JSON parser module " + module + ": ";
  struct Case {
    std::string module_bytes;  // none: no module
    std::string why;
  };
  const Case cases[] = {
      {"", "No such file or directory"},
      {std::string(100, 'x'), "invalid ELF header"},
      {read_file(TABFAULT_LIB), "not a JSON parser module of this tabfill"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    if (!c.module_bytes.empty()) {
      std::filesystem::create_directories(std::filesystem::path(module).parent_path());
      testsupport::write_file(module, c.module_bytes);
    }
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--json"}, {"--check", "--json"}, {"-n", "--json"}}) {
      std::vector<std::string> args = options;
      args.push_back(db);
      testsupport::expect_run(testsupport::run_program_on(program, args, "{\"Name\":\"Ada\"}\n"),
                              "", refused + c.why + "\n", 1);
      EXPECT_TRUE(read_file(db) == original_after) << "database changed";
      for (const char* beside : {"book.new", "book.bak"}) {
        EXPECT_FALSE(testsupport::file_exists(dir_.file(beside))) << beside;
      }
    }
  }
}

TEST_F(CsvJsonPrograms, InputWithoutRecords) {
  // The CSV dump of a database without records, its header line, loads as
  // no records. A JSON input without objects has no header line to give
  // the fields either: it is refused as an input without a header line
  // is, and the database stays as it was (a program that failed before
  // the pipe does not empty it).
  const std::string db = dir_.file("book.db");
  const std::string original = testsupport::example_database();
  const std::pair<const char*, const char*> refused[] = {
      {"", "tabfill(0): no field mappings found (the input is empty)\n"},
      {"[]\n", "tabfill(1): no field mappings found (the input holds no JSON object)\n"}};
  for (const char* mode : {"-n", "-an"}) {
    SCOPED_TRACE(mode);
    testsupport::write_file(db, original);
    ASSERT_EQ(fill({"--csv", mode, db}, "Name\r\n").exit_status, 0);
    EXPECT_EQ(spill({"-q", "--json", db}).out.empty(), std::string(mode) == "-n");
    for (const auto& [input, message] : refused) {
      testsupport::write_file(db, original);
      testsupport::expect_run(fill({"--json", mode, db}, input), "", message, 1);
      EXPECT_TRUE(read_file(db) == original) << "database changed";
    }
  }
}

TEST_F(CsvJsonPrograms, CommandLines) {
  const std::string db = dir_.file("book.db");
  testsupport::write_file(db, testsupport::example_database());
  // The command lines refused are in usage_e2e_test.cc.
  const std::string csv = spill({"-q", "--csv", db}).out;
  EXPECT_EQ(spill({"--csv", "-q", "--charset", "ISO-8859-1", db}).out, csv);
  EXPECT_EQ(spill({"-nq", "--charset=ISO-8859-1", "--csv", db}).out,
            csv.substr(csv.find('\n') + 1));

  // Long options among the names, the value apart or after '='.
  testsupport::write_file(dir_.file("in.csv"), csv);
  EXPECT_EQ(fill({db, "--charset", "CP850", "-n", "--csv", dir_.file("in.csv")}, "").exit_status,
            0);
  EXPECT_EQ(spill({"-q", "--csv", "--charset=CP850", db}).out, csv);

  // The header line alone under the CSV's options; a check in another
  // delimiter.
  EXPECT_EQ(spill({"--header", "--csv", "--quote-all", "--delimiter", ";", db}).out,
            "\"Name\";\"Company\";\"Phone\";\"Category\";\"Call time\";\"Birthday\";"
            "\"Private\";\"Favourite\";\"Home\";\"Work\";\"Note\"\r\n");
  testsupport::write_file(dir_.file("in.csv"), spill({"-q", "--csv", "--delimiter=tab", db}).out);
  RunResult check = fill({"--check", "--csv", "--delimiter", "tab", db, dir_.file("in.csv")}, "");
  EXPECT_EQ(check.exit_status, 0) << check.err;
  EXPECT_EQ(check.err, "tabfill(5): 3 records would be loaded, 0 lines refused\n");
  check = fill({"--check", "--csv", db, dir_.file("in.csv")}, "");
  EXPECT_EQ(check.exit_status, 1);
  EXPECT_EQ(check.err,
            "tabfill(1): can't match field 'Name\\011Company\\011Phone\\011Category\\011Call "
            "time\\011Birthday\\011Private\\011Favourite\\011Home\\011Work\\011Note' "
            "(the columns are separated by tabs: use --csv --delimiter tab)\n");
}

}  // namespace
}  // namespace tab
