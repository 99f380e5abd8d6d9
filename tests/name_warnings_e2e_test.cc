// What the built tabfill says of the names of its input, in every form:
// the fields that no column or key names, stored empty in every record,
// are named in one warning (with and without -a, and by --check; -q
// silences it); --skip-unknown skips the columns and keys that name no
// field, with one warning naming them, so that the dump of a database of
// another layout merges with -a; without it they are refused as before.
// The values of a skipped column are read as every value is, and must be
// well-formed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The database loaded into: a name, a phone, a birthday and a note.
const std::vector<TestField> kBook = {
    testsupport::text_field("&Name", 0), testsupport::text_field("&Phone", 2),
    testsupport::date_field("&Birthday", 4), testsupport::note_field("&Note", 8)};
// A database of another layout: a field the book lacks, and none of its
// birthday and note.
const std::vector<TestField> kContacts = {testsupport::text_field("&Name", 0),
                                          testsupport::text_field("E-&mail", 2),
                                          testsupport::text_field("&Phone", 4)};

std::string book() {
  DbBuilder db;
  db.fields(kBook);
  db.note(0, "old note");
  db.data(0, DataBody(kBook).text(0, "Old").text(1, "1").date(2, 1990, 1, 2).note(3, 0).bytes());
  return db.bytes();
}

std::string contacts() {
  DbBuilder db;
  db.fields(kContacts);
  db.data(0,
          DataBody(kContacts).text(0, "Hedy").text(1, "hedy@example.org").text(2, "555").bytes());
  return db.bytes();
}

const char kOldRecord[] = "\"Old\",\"1\",19900102,\"old note\"\n";
const char kLeftOut[] = "warning: fields not in the input are stored empty: &Birthday, &Note";

struct Form {
  const char* label;
  std::vector<std::string> options;
};
const Form kForms[] = {{"native", {}}, {"CSV", {"--csv"}}, {"JSON", {"--json"}}};

class NameWarnings : public ::testing::Test {
 protected:
  RunResult fill(std::vector<std::string> args, const std::string& input) {
    args.push_back(db_);
    return testsupport::run_program_on(TABFILL_BIN, args, input);
  }
  // The records of the database, as tabspill writes them.
  std::string records() { return testsupport::run_program(TABSPILL_BIN, {"-nq", db_}).out; }

  TempDir dir_;
  const std::string db_ = dir_.file("book.db");
};

TEST_F(NameWarnings, FieldsNotInTheInputAreNamedInOneWarning) {
  struct Input {
    std::string text;
    long last_line;
  };
  // Name and phone only; in JSON each by one object of two.
  const Input inputs[] = {{"\"&Name\",\"&Phone\"\n\"Ada\",\"2\"\n\"\",\"3\"\n", 3},
                          {"Name,Phone\r\nAda,2\r\n,3\r\n", 3},
                          {"{\"Name\":\"Ada\",\"Phone\":\"2\"}\n{\"Phone\":\"3\"}\n", 2}};
  const std::string loaded = "\"Ada\",\"2\",,\"\"\n\"\",\"3\",,\"\"\n";
  for (std::size_t f = 0; f < std::size(kForms); ++f) {
    SCOPED_TRACE(kForms[f].label);
    const std::string at = "tabfill(" + std::to_string(inputs[f].last_line) + "): ";
    const std::string warning = at + kLeftOut + "\n";
    const std::string summary = at + "2 records would be loaded, 0 lines refused\n";
    const struct {
      std::vector<std::string> options;
      std::string err;
      std::string records;
    } cases[] = {
        {{}, warning, loaded},
        {{"-a"}, warning, kOldRecord + loaded},
        {{"-q"}, "", loaded},
        {{"-aq"}, "", kOldRecord + loaded},
        {{"--check"}, warning + summary, kOldRecord},
        {{"--check", "-q"}, summary, kOldRecord},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::PrintToString(c.options));
      testsupport::write_file(db_, book());
      std::vector<std::string> args = kForms[f].options;
      args.insert(args.end(), c.options.begin(), c.options.end());
      const RunResult r = fill(args, inputs[f].text);
      EXPECT_EQ(r.err, c.err);
      EXPECT_EQ(r.exit_status, 0);
      EXPECT_EQ(records(), c.records);
    }
  }
}

// A load that stores no record stores no field empty: no warning.
TEST_F(NameWarnings, NoWarningWithoutRecords) {
  const std::string inputs[] = {"\"&Name\"\n", "Name\r\n"};
  for (std::size_t f = 0; f < std::size(inputs); ++f) {
    SCOPED_TRACE(kForms[f].label);
    testsupport::write_file(db_, book());
    std::vector<std::string> args = kForms[f].options;
    args.push_back("-a");
    const RunResult r = fill(args, inputs[f]);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
  }
}

// The dump of the contacts appended to the book: refused without
// --skip-unknown, merged with it in every form to the same records.
TEST_F(NameWarnings, SkipUnknownMergesADatabaseOfAnotherLayout) {
  const std::string source = dir_.file("contacts.db");
  testsupport::write_file(source, contacts());
  // The native header line writes whole names, CSV and JSON the names
  // without their '&'.
  const struct {
    const char* skipped;
    long last_line;
  } dumps[] = {{"columns that name no field are skipped: E-&mail", 2},
               {"columns that name no field are skipped: E-mail", 2},
               {"keys that name no field are skipped: E-mail", 1}};
  const char* refused[] = {"tabfill(1): can't match field 'E-&mail'\n",
                           "tabfill(1): can't match field 'E-mail'\n",
                           "tabfill(1): can't match field 'E-mail'\n"};
  for (std::size_t f = 0; f < std::size(kForms); ++f) {
    SCOPED_TRACE(kForms[f].label);
    std::vector<std::string> spill = kForms[f].options;
    spill.insert(spill.end(), {"-q", source});
    const std::string dump = testsupport::run_program(TABSPILL_BIN, spill).out;
    const std::string at = "tabfill(" + std::to_string(dumps[f].last_line) + "): ";
    const std::string warnings = at + "warning: " + dumps[f].skipped + "\n" + at + kLeftOut + "\n";

    testsupport::write_file(db_, book());
    std::vector<std::string> args = kForms[f].options;
    args.push_back("-a");
    RunResult r = fill(args, dump);
    EXPECT_EQ(r.err, refused[f]);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_TRUE(read_file(db_) == book()) << "database changed";

    args.push_back("--skip-unknown");
    args.push_back("--check");
    r = fill(args, dump);
    EXPECT_EQ(r.err, warnings + at + "1 record would be loaded, 0 lines refused\n");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_TRUE(read_file(db_) == book()) << "database changed";

    args.pop_back();
    r = fill(args, dump);
    EXPECT_EQ(r.err, warnings);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(records(), std::string(kOldRecord) + "\"Hedy\",\"555\",,\"\"\n");
  }
}

// The values of a skipped column are read by the rules of their form and
// dropped: what is not well-formed is refused, a value too long for any
// record is not; a line still needs a value for every column.
TEST_F(NameWarnings, SkippedValuesAreReadAndDropped) {
  const std::string long_value(70000, 'x');
  // Cut by the CSV reader inside a character.
  std::string two_byte_chars = "a";
  for (int i = 0; i < 150000; ++i) two_byte_chars += "\xC3\xA9";
  const struct {
    const char* label;
    std::vector<std::string> form;
    std::string input;
    std::string err;  // empty: loaded
  } cases[] = {
      {"an escape",
       {},
       "\"&Name\",\"X\"\n\"a\",\"\\xZZ\"\n",
       "tabfill(2): \\xZZ is not a valid escape"},
      {"a quote left open", {}, "\"&Name\",\"X\"\n\"a\",\"b\n", "tabfill(2): unmatched \" marks"},
      {"a value missing",
       {},
       "\"&Name\",\"X\"\n\"a\"\n",
       "tabfill(2): not enough fields specified"},
      {"a value more",
       {},
       "\"X\",\"&Name\"\n\"a\",\"b\",\"c\"\n",
       "tabfill(2): too many fields specified"},
      {"a long value", {}, "\"X\",\"&Name\"\n\"" + long_value + "\",\"a\"\n", ""},
      {"CSV: text after a quote",
       {"--csv"},
       "Name,X\r\na,\"b\"c\r\n",
       "tabfill(2): a value in \" marks goes on after its closing \""},
      {"CSV: not UTF-8",
       {"--csv"},
       "Name,X\r\na,b\xFF\r\n",
       "tabfill(2): column 2: byte 0xFF is not valid UTF-8"},
      {"CSV: a long value", {"--csv"}, "X,Name\r\n" + two_byte_chars + ",a\r\n", ""},
      {"JSON: invalid",
       {"--json"},
       "{\"Name\":\"a\",\"X\":tru}\n",
       "tabfill(1): invalid JSON: Problem while parsing an atom starting with the letter 't'"},
      {"JSON: any value", {"--json"}, "{\"X\":[1,{\"y\":null}],\"Name\":\"a\"}\n", ""},
      {"every column skipped",
       {},
       "\"X\",\"Y\"\n\"a\",\"b\"\n",
       "tabfill(1): no field mappings found (no column names a field)"},
      {"CSV: every column skipped",
       {"--csv"},
       "X\r\na\r\n",
       "tabfill(1): no field mappings found (no column names a field)"},
      {"JSON: every key skipped",
       {"--json"},
       "{\"X\":1}\n{}\n{\"Y\":2}\n",
       "tabfill(3): no field mappings found (no key names a field)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    for (const char* check : {"", "--check"}) {
      SCOPED_TRACE(check);
      testsupport::write_file(db_, book());
      std::vector<std::string> args = c.form;
      args.insert(args.end(), {"-q", "--skip-unknown"});
      if (*check != '\0') args.push_back(check);
      const RunResult r = fill(args, c.input);
      EXPECT_EQ(r.exit_status, c.err.empty() ? 0 : 1) << r.err;
      if (!c.err.empty()) {
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err);
      }
      if (c.err.empty() && *check == '\0') {
        EXPECT_EQ(records(), "\"a\",\"\",,\"\"\n");
      } else {
        EXPECT_TRUE(read_file(db_) == book()) << "database changed";
      }
    }
  }
}

}  // namespace
}  // namespace tab
