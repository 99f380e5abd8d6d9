// Which field a value goes to, through the built tabspill and tabfill in
// every form. Databases whose field names a load cannot tell apart (names
// that match by their first 20 bytes, ignoring '&' and case): every value
// comes back to its own field, and the forms give one database byte for
// byte. Choice fields of one byte (radio buttons): a line that sets two of
// different values is refused in every form and by --check, naming both;
// a dump sets at most one value of a byte, and loads back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
using testsupport::text_field;

const std::string kFirst20 = "ABCDEFGHIJKLMNOPQRST";

using testsupport::fill;
using testsupport::spill;

// Two records: every text field holds a value of its own, every note a
// note of its own, and one record leaves them empty.
std::string database_of(const std::vector<TestField>& fields) {
  DbBuilder db;
  db.fields(fields);
  DataBody full(fields);
  std::uint16_t note = 0;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string value = "value " + std::to_string(i + 1);
    if ((fields[i].flags & kNoDataFlag) != 0) continue;
    if (fields[i].type == kFieldNote) {
      db.note(note, value);
      full.note(i, note++);
    } else if (fields[i].type == 2) {
      full.text(i, value);
    }
  }
  db.data(0, full.bytes());
  DataBody empty(fields);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].type == kFieldNote && (fields[i].flags & kNoDataFlag) == 0) {
      empty.note(i, kNoNote);
    }
  }
  db.data(1, empty.bytes());
  return db.bytes();
}

struct Case {
  const char* label;
  std::vector<TestField> fields;
};

const Case kCases[] = {
    {"marks and case", {text_field("&A", 0), text_field("B", 2), text_field("a", 4)}},
    {"identical names",
     {text_field("Phone", 0), text_field("Phone", 2), text_field("P&HONE", 4),
      text_field("Phone", 6)}},
    {"21 bytes without a zero byte beside their first 20",
     {text_field(kFirst20 + "U", 0), text_field(kFirst20, 2)}},
    {"an '&' among the first 20 of 21 bytes",
     {text_field("&" + kFirst20, 0), text_field(kFirst20.substr(0, 19), 2)}},
    {"a no-data field beside a text of its name",
     {{2, 0, kNoDataFlag, 0, "A", {}}, text_field("A", 2)}},
    {"an application-defined field beside a text of its name",
     {{16, 0, 0, 0, "A", {}}, text_field("a", 2)}},
    {"a note before a text of its name",
     {testsupport::note_field("Memo", 0), text_field("memo", 2),
      testsupport::note_field("M&EMO", 4), text_field("Memo", 6)}},
};

class NameGroupsPrograms : public ::testing::Test {
 protected:
  // The file a load of `dump` into a copy of `db` writes.
  std::string load(const std::string& db, const std::vector<std::string>& form,
                   const std::string& dump) {
    const std::string copy = dir_.file("copy.db");
    testsupport::write_file(copy, db);
    std::vector<std::string> args = form;
    args.push_back("-q");  // a dump without notes leaves the notes out
    args.push_back(copy);
    const RunResult r = fill(args, dump);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return read_file(copy);
  }
  std::string dump(const std::string& db, std::vector<std::string> args) {
    const std::string path = dir_.file("dumped.db");
    testsupport::write_file(path, db);
    args.insert(args.begin(), "-q");
    args.push_back(path);
    const RunResult r = spill(args);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return r.out;
  }

  TempDir dir_;
};

TEST_F(NameGroupsPrograms, EveryFormLoadsItsDumpBackToTheSameFields) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    const std::string db = database_of(c.fields);
    const std::string native = dump(db, {});
    const std::string loaded = load(db, {}, native);
    EXPECT_EQ(dump(loaded, {}), native);
    EXPECT_TRUE(load(loaded, {}, native) == loaded);
    for (const std::string form : {"--csv", "--json"}) {
      SCOPED_TRACE(form);
      const std::string text = dump(db, {form});
      EXPECT_TRUE(load(db, {form}, text) == loaded) << text;
    }
    // Without the note fields: the others keep their values, in every form.
    const std::string without_notes = load(db, {}, dump(db, {"-o"}));
    EXPECT_EQ(dump(without_notes, {"-o"}), dump(db, {"-o"}));
    for (const std::string form : {"--csv", "--json"}) {
      SCOPED_TRACE(form + std::string(" -o"));
      EXPECT_TRUE(load(db, {form}, dump(db, {form, "-o"})) == without_notes);
    }
  }
}

// What the dumps write for the names: the native header line the whole
// names, CSV the names without '&' where that names the same fields, JSON
// keys of their own.
TEST_F(NameGroupsPrograms, NamesAndKeysOfTheDumps) {
  const std::string db = database_of(kCases[1].fields);
  EXPECT_EQ(dump(db, {"--header"}), "\"Phone\",\"Phone\",\"P&HONE\",\"Phone\"\n");
  EXPECT_EQ(dump(db, {"--csv", "--header"}), "Phone,Phone,PHONE,Phone\r\n");
  EXPECT_EQ(dump(db, {"--json"}),
            "{\"Phone\":\"value 1\",\"Phone#2\":\"value 2\",\"P&HONE\":\"value 3\","
            "\"Phone#3\":\"value 4\"}\n"
            "{\"Phone\":\"\",\"Phone#2\":\"\",\"P&HONE\":\"\",\"Phone#3\":\"\"}\n");
  // Without its '&' the name would match no field: it stays whole.
  const std::string marked = database_of({text_field("&" + kFirst20, 0)});
  EXPECT_EQ(dump(marked, {"--csv"}), "&" + kFirst20 + "\r\nvalue 1\r\n\"\"\r\n");
  EXPECT_EQ(dump(marked, {"--json"}),
            "{\"&" + kFirst20 + "\":\"value 1\"}\n{\"&" + kFirst20 + "\":\"\"}\n");
}

TEST_F(NameGroupsPrograms, HeaderLinesByOccurrenceAndTheOverNamedRefusal) {
  const std::string db = database_of(kCases[0].fields);  // &A, B, a
  // The k-th column of a name goes to the k-th field of that name.
  EXPECT_EQ(dump(load(db, {}, "\"a\",\"A\"\n\"1\",\"2\"\n"), {"-n"}), "\"1\",\"\",\"2\"\n");
  EXPECT_EQ(dump(load(db, {"--csv"}, "b,A\r\nx,y\r\n"), {"-n"}), "\"y\",\"x\",\"\"\n");
  // A JSON key that is a field's name but not its key: as a header line of
  // that one name.
  EXPECT_EQ(dump(load(db, {"--json"}, "{\"a\":\"1\",\"&a\":\"2\"}\n"), {"-n"}),
            "\"2\",\"\",\"1\"\n");
  const std::string path = dir_.file("book.db");
  for (const auto& [form, input] : std::vector<std::pair<std::string, std::string>>{
           {"", "\"A\",\"b\",\"a\",\"&a\"\n\"1\",\"2\",\"3\",\"4\"\n"},
           {"--csv", "A,b,a,&a\r\n1,2,3,4\r\n"},
           {"--check", "\"A\",\"b\",\"a\",\"&a\"\n"}}) {
    SCOPED_TRACE(form);
    testsupport::write_file(path, db);
    std::vector<std::string> args = {path};
    if (!form.empty()) args.insert(args.begin(), form);
    const RunResult r = fill(args, input);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "tabfill(1): field '&a' is named more than once\n");
    EXPECT_TRUE(read_file(path) == db) << "database changed";
  }
}

const char kBoth[] = "fields '&Home' and '&Work' are choices of one byte: set only one";

TEST(ChoicesOfOneByte, SettingTwoIsRefusedInEveryFormAndByTheCheck) {
  TempDir dir;
  const std::string db = dir.file("book.db");
  const std::string original = testsupport::example_database();
  struct Case {
    std::vector<std::string> options;
    std::string input;
    std::string err;
  };
  const Case cases[] = {
      {{},
       "\"Name\",\"Home\",\"Work\"\n\"a\",1,0\n\"b\",1,1\n",
       std::string("tabfill(3): ") + kBoth + "\n"},
      {{"--csv"},
       "Name,Home,Work\r\na,0,1\r\nb,1,1\r\n",
       std::string("tabfill(3): ") + kBoth + "\n"},
      {{"--json"},
       "{\"Name\":\"a\",\"Work\":true,\"Home\":1}\n",
       std::string("tabfill(1): ") + kBoth + "\n"},
      {{"--check", "-q"},
       "\"Home\",\"Work\"\n1,0\n1,1\n0,1\n,\n",
       std::string("tabfill(3): ") + kBoth +
           "\ntabfill(5): 3 records would be loaded, 1 line refused\n"},
      {{"--check", "--json", "-q"},
       "{\"Home\":true,\"Work\":\"1\"}\n{\"Work\":true}\n",
       std::string("tabfill(1): ") + kBoth +
           "\ntabfill(2): 1 record would be loaded, 1 line refused\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    testsupport::write_file(db, original);
    std::vector<std::string> args = c.options;
    args.push_back(db);
    const RunResult r = fill(args, c.input);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(read_file(db) == original) << "database changed";
  }
}

// Every value of the byte: the dump sets the choices of that value, none
// or two of one value, and each form loads it back to the same database.
TEST(ChoicesOfOneByte, ADumpSetsOneValueAndLoadsBack) {
  const std::vector<TestField> f = {testsupport::choice_field("Home", 0, 1),
                                    testsupport::choice_field("Work", 0, 2),
                                    testsupport::choice_field("Also home", 0, 1)};
  DbBuilder source;
  source.fields(f);
  for (std::uint16_t b = 0; b < 4; ++b) {
    source.data(b, DataBody(f).poke(0, std::string(1, static_cast<char>(b))).bytes());
  }
  TempDir dir;
  const std::string db = dir.file("book.db");
  testsupport::write_file(db, source.bytes());
  const RunResult dump = spill({db});
  EXPECT_EQ(dump.out, "\"Home\",\"Work\",\"Also home\"\n0,0,0\n1,0,1\n0,1,0\n0,0,0\n");
  std::string loaded;
  for (const std::string form : {"", "--csv", "--json"}) {
    SCOPED_TRACE(form);
    std::vector<std::string> args = {db};
    if (!form.empty()) args.insert(args.begin(), form);
    const RunResult text = spill(args);
    const std::string copy = dir.file("copy.db");
    testsupport::write_file(copy, source.bytes());
    args.back() = copy;
    const RunResult load = fill(args, text.out);
    EXPECT_EQ(load.exit_status, 0) << load.err;
    if (loaded.empty()) loaded = read_file(copy);
    EXPECT_TRUE(read_file(copy) == loaded);
  }
  testsupport::write_file(db, loaded);
  EXPECT_EQ(spill({db}).out, dump.out);
}

}  // namespace
}  // namespace tab
