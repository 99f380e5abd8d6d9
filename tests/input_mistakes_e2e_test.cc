// The built tabfill on the mistakes a new user makes: a value its field
// cannot take, input in another form than the one asked for, an empty
// input, the names given the wrong way round. Each gets its whole message,
// which names the field or says what to do, from a load and from --check
// alike, and a refused load leaves the files as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e_run.h"
#include "testsupport/db_builder.h"
#include "testsupport/run_program.h"

namespace tab::testsupport {
namespace {

// The header line of the example database's dump.
const std::string kHeader =
    "\"&Name\",\"&Company\",\"&Phone\",\"C&ategory\",\"Call &time\",\"&Birthday\",\"&Private\","
    "\"&Favourite\",\"&Home\",\"&Work\",\"&Note\"\n";
const std::string kCsvHeader =
    "Name,Company,Phone,Category,Call time,Birthday,Private,Favourite,Home,Work,Note\r\n";

// A record line of the native text with `time` and `birthday` as written.
std::string record(const std::string& name, const std::string& time = "",
                   const std::string& birthday = "") {
  return name + ",,,," + time + "," + birthday + ",0,0,0,0,\"\"\n";
}

struct Mistake {
  const char* name = "";
  std::vector<std::string> options = {};
  std::string input = {};
  std::string load = {};  // standard error of the load
  int status = 1;         // of the load and of the check
  // A refused line: the check goes on and sums up at this line after the
  // load's message. Else the check ends with the load's message, unless
  // `check` says otherwise.
  long sums_up_at = 0;
  std::string check = {};
  bool swapped = false;  // the input named first, the database second
};

TEST(InputMistakes, EachGetsAMessageThatSaysWhatToDo) {
  const std::string doubled =
      "warning: line 2: a doubled quote, as CSV writes it: for CSV use --csv\n";
  const std::vector<Mistake> cases = {
      // Values: the field is named, a value a reader could not see quoted.
      {.name = "letter after a time",
       .input = kHeader + record("Ada", "0930x"),
       .load = "tabfill(2): 0930x is not a valid time (field 'Call &time')\n",
       .sums_up_at = 2},
      {.name = "time of spaces",
       .input = kHeader + record("Ada", "  "),
       .load = "tabfill(2):    is not a valid time (field 'Call &time', value '  ')\n",
       .sums_up_at = 2},
      {.name = "space after a date",
       .input = kHeader + record("Ada", "", "19151210 "),
       .load = "tabfill(2): 19151210  is not a valid date (field '&Birthday', value '19151210 ')\n",
       .sums_up_at = 2},
      {.name = "CSV flag",
       .options = {"--csv"},
       .input = kCsvHeader + "Ada,,,,,,maybe,0,0,0,\r\n",
       .load = "tabfill(2): maybe is not a valid flag (field '&Private')\n",
       .sums_up_at = 2},
      {.name = "CSV time with seconds",
       .options = {"--csv"},
       .input = kCsvHeader + "Ada,,,,09:30:15,,0,0,0,0,\r\n",
       .load =
           "tabfill(2): 09:30:15 has seconds, a time field keeps minutes (field 'Call &time')\n",
       .sums_up_at = 2},
      {.name = "JSON flag of spaces",
       .options = {"--json"},
       .input = "{\"Name\":\"Ada\",\"Private\":\"  \"}\n",
       .load = "tabfill(1):    is not a valid flag (field '&Private', value '  ')\n",
       .sums_up_at = 1},
      {.name = "JSON date with a time of day",
       .options = {"--json"},
       .input = "{\"Birthday\":\"1915-12-10T09:30:00\"}\n",
       .load = "tabfill(1): 1915-12-10T09:30:00 is not a valid date (field '&Birthday')\n",
       .sums_up_at = 1},
      {.name = "text longer than a record",
       .input = kHeader + record(std::string(300000, 'a')),
       .load =
           "tabfill(2): record of type 11 would be more than 65535 bytes long (field '&Name')\n",
       .sums_up_at = 2},
      {.name = "CSV note longer than a record",
       .options = {"--csv"},
       .input = kCsvHeader + "Ada,,,,,,0,0,0,0," + std::string(65530, 'n') + "\r\n",
       .load = "tabfill(2): record of type 9 would be 65536 bytes long, more than 65535 (field "
               "'&Note')\n",
       .sums_up_at = 2},
      {.name = "category name too long",
       .input = kHeader + "Ada,,," + std::string(300, 'c') + ",,,0,0,0,0,\"\"\n",
       .load = "tabfill(2): too many categories (field 'C&ategory')\n",
       .sums_up_at = 2},
      // Input in another form.
      {.name = "JSON Lines as the native text",
       .input = "{\"Name\":\"Ada Byron\",\"Phone\":\"555\"}\n",
       .load = "tabfill(1): can't match field '{Name:Ada Byron' (the input looks like JSON: use "
               "--json)\n"},
      {.name = "a JSON array as the native text",
       .input = "[\n  {\"Name\": \"Ada\"}\n]\n",
       .load = "tabfill(1): can't match field '[' (the input looks like JSON: use --json)\n"},
      {.name = "columns separated by ';'",
       .input = "Name;Phone;Call time\nAda;555;09:30\n",
       .load = "tabfill(1): can't match field 'Name;Phone;Call time' (the columns are separated by "
               "';': use --csv --delimiter ';')\n"},
      {.name = "CSV columns separated by ';'",
       .options = {"--csv"},
       .input = "Name;Phone;Call time\r\nAda;555;09:30\r\n",
       .load = "tabfill(1): can't match field 'Name;Phone;Call time' (the columns are separated by "
               "';': use --csv --delimiter ';')\n"},
      {.name = "CSV columns separated by tabs",
       .options = {"--csv"},
       .input = "Name\tPhone\r\nAda\t555\r\n",
       .load = "tabfill(1): can't match field 'Name\\011Phone' (the columns are separated by tabs: "
               "use --csv --delimiter tab)\n"},
      {.name = "a name of no field, with a ';'",
       .input = "Name;Fax\n",
       .load = "tabfill(1): can't match field 'Name;Fax'\n"},
      // Quotes as CSV doubles them: warned of once, after the input is read.
      {.name = "a doubled quote",
       .input = kHeader + record("\"Jos \"\"Pepe\"\"\"") + record("\"Grace \"\"G\"\"\""),
       .load = "tabfill(3): " + doubled,
       .status = 0,
       .check = "tabfill(3): " + doubled + check_summary(3, 2, 0)},
      {.name = "a doubled quote that leaves a quote open",
       .input = kHeader + "\"Ada \"\"\n",
       .load = "tabfill(2): " + doubled + "tabfill(2): unmatched \" marks\n",
       .check = "tabfill(2): unmatched \" marks\ntabfill(2): " + doubled + check_summary(2, 0, 1)},
      // -q leaves the warning out, and only the warning.
      {.name = "a doubled quote, -q",
       .options = {"-q"},
       .input = kHeader + record("\"Jos \"\"Pepe\"\"\""),
       .load = "",
       .status = 0,
       .check = check_summary(2, 1, 0)},
      {.name = "a doubled quote that leaves a quote open, -q",
       .options = {"-q"},
       .input = kHeader + "\"Ada \"\"\n",
       .load = "tabfill(2): unmatched \" marks\n",
       .check = "tabfill(2): unmatched \" marks\n" + check_summary(2, 0, 1)},
      // Nothing to load.
      {.name = "empty input",
       .input = "",
       .load = "tabfill(0): no field mappings found (the input is empty)\n"},
      {.name = "empty CSV",
       .options = {"--csv"},
       .input = "",
       .load = "tabfill(0): no field mappings found (the input is empty)\n"},
      {.name = "empty JSON",
       .options = {"--json"},
       .input = "",
       .load = "tabfill(0): no field mappings found (the input is empty)\n"},
      {.name = "empty JSON array",
       .options = {"--json"},
       .input = "[]\n",
       .load = "tabfill(1): no field mappings found (the input holds no JSON object)\n"},
      {.name = "comment lines only",
       .input = "; nothing\n",
       .load = "tabfill(1): no field mappings found\n"},
      // The names given the wrong way round.
      {.name = "input and database swapped",
       .input = kHeader + record("Ada"),
       .load = "tabfill(0): not a database file (the database comes first: tabfill DATABASE "
               "INPUT)\n",
       .swapped = true},
      {.name = "a short input and the database swapped",
       .options = {"-a"},
       .input = "Name\nAda\n",
       .load = "tabfill(0): can't read database header (the database comes first: tabfill "
               "DATABASE INPUT)\n",
       .swapped = true},
  };
  const std::string database = example_database();
  for (const Mistake& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string check = c.sums_up_at != 0 ? c.load + check_summary(c.sums_up_at, 0, 1)
                              : c.check.empty() ? c.load
                                                : c.check;
    for (const char* mode : {"", "--check"}) {
      SCOPED_TRACE(mode);
      TempDir dir;
      const std::string db = dir.file("book.db"), input = dir.file("in.txt");
      write_file(db, database);
      write_file(input, c.input);
      std::vector<std::string> args = c.options;
      if (*mode) args.push_back(mode);
      args.push_back(c.swapped ? input : db);
      args.push_back(c.swapped ? db : input);
      expect_run(run_program(TABFILL_BIN, args), "", *mode ? check : c.load, c.status);
      EXPECT_EQ(read_file(input), c.input);
      if (c.status == 0 && !*mode) continue;
      EXPECT_TRUE(read_file(db) == database) << "database changed";
      for (const char* made : {"book.bak", "in.new", "in.bak"}) {
        EXPECT_FALSE(file_exists(dir.file(made))) << made;
      }
    }
  }
}

}  // namespace
}  // namespace tab::testsupport
