// The usage message of both programs, run as built: a line that says what
// is wrong, the usage line and where to read more, exit status 1 and
// nothing on standard output; "--" ends the options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/db_builder.h"
#include "testsupport/run_program.h"

namespace tab::testsupport {
namespace {

// Tables of faulty command lines are run through the built programs, and everything each run
// prints is compared with a text put together here. A case holds only the arguments and the words
// for the mistake; one builder per program wraps those words in the full message, and a shared
// routine does the runs and the checks. That routine works in a temporary directory with one
// database for the whole table, and looks at the end whether the database is untouched. The last
// test takes the opposite side: command lines with odd file names that must be accepted, checked
// by a dump, a load and a second dump.
const std::string kSpillUsage = "usage: tabspill [-noqsw] file";
const std::string kFillUsage =
    "usage: tabfill [-anq] [--skip-unknown] <database file> [<input file>]";

// The whole of standard error for one mistake: "no database named" becomes "tabspill: no database
// named", then the usage line, then the --help hint, each ended by a newline. Since it is compared
// for equality, a change to the wording in the program has to be made here too.
std::string spill_usage(const std::string& mistake) {
  return "tabspill: " + mistake + "\n" + kSpillUsage + "\nTry 'tabspill --help'.\n";
}

std::string fill_usage(const std::string& mistake) {
  return "tabfill: " + mistake + "\n" + kFillUsage + "\nTry 'tabfill --help'.\n";
}

// One case: the arguments without the program's name, and the words expected between "tabspill: "
// or "tabfill: " and the end of the first line. Empty args stand for a run with no arguments at
// all.
struct Mistake {
  std::vector<std::string> args;
  std::string mistake;
};

// Runs each case on a database that exists, so that a command line taken
// for a good one would dump or load it.
void expect_usage_messages(const std::string& program, const std::vector<Mistake>& cases,
                           std::string (*usage)(const std::string&)) {
  TempDir dir;
  write_file(dir.file("book.db"), example_database());
  RunOptions o;
  // Running inside the directory lets the cases say plain "book.db", and keeps the temporary path
  // out of the messages, which quote names as they were given.
  o.cwd = dir.path();
  for (const Mistake& c : cases) {
    // All cases fail at the same lines below, so the trace prints the arguments to tell which one
    // it was. The checks are EXPECTs, so one bad case does not stop the rest.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const RunResult r = run_program(program, c.args, o);
    EXPECT_FALSE(r.signaled);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, usage(c.mistake));
    EXPECT_EQ(r.exit_status, 1);
  }
  // Checked once, after all cases: a change shows that some command line was acted on, but not
  // which. It relies on example_database() giving the same bytes at each call.
  EXPECT_EQ(read_file(dir.file("book.db")), example_database());
  EXPECT_FALSE(file_exists(dir.file("book.new")));
}

// Where a command line has several faults, the case also fixes which one is reported. With
// "--charset book.db" the missing database is named, not the missing --csv or --json. In "-nqz"
// the letters n and q pass and only '-z' is quoted, while "-csv" is quoted whole because it
// matches a long option but for a dash. Control bytes come out in octal, newline as \012 and
// escape as \033, so the message keeps its line.
TEST(UsageMessage, TabspillSaysWhatIsWrong) {
  // Position matters here: "-n" after "book.db" is an option in the wrong place, but once "--" has
  // been seen it counts as a second database name.
  expect_usage_messages(
      TABSPILL_BIN,
      {
          {{}, "no database named"},
          {{"-q"}, "no database named"},
          {{"book.db", "other.db"}, "one database only: 'other.db'"},
          {{"--", "book.db", "-n"}, "one database only: '-n'"},
          {{"book.db", "-n"}, "options come before the database: '-n'"},
          {{"--csv", "book.db", "-q"}, "options come before the database: '-q'"},
          {{"book.db", "--fields"}, "options come before the database: '--fields'"},
          {{"book.db", "--"}, "options come before the database: '--'"},
          {{"--cvs", "book.db"}, "unknown option '--cvs'"},
          {{"--field", "book.db"}, "unknown option '--field'"},
          {{"--chek", "book.db"}, "unknown option '--chek'"},
          {{"-c", "book.db"}, "unknown option '-c'"},
          {{"-nqz", "book.db"}, "unknown option '-z'"},
          {{"-x.db"}, "unknown option '-x'"},
          {{"-csv", "book.db"}, "unknown option '-csv' (did you mean --csv?)"},
          {{"-header", "book.db"}, "unknown option '-header' (did you mean --header?)"},
          {{"--a\nb\x1b", "book.db"}, "unknown option '--a\\012b\\033'"},
          {{"--fields=1", "book.db"}, "--fields takes no value"},
          {{"--charset", "book.db"}, "no database named"},  // the name is taken for the set
          {{"--csv", "--charset"}, "--charset needs a value (--charset NAME)"},
          {{"--csv", "--charset=", "book.db"}, "--charset needs a value (--charset NAME)"},
          {{"--csv", "--charset", "CP850", "--charset", "CP437", "book.db"},
           "--charset given twice"},
          {{"--csv", "--csv", "book.db"}, "--csv given twice"},
          {{"--json", "--json", "book.db"}, "--json given twice"},
          {{"--csv", "--bom", "--bom", "book.db"}, "--bom given twice"},
          {{"--header", "-q", "--header", "book.db"}, "--header given twice"},
          {{"--csv", "--json", "book.db"}, "--json does not go with --csv"},
          {{"--charset", "CP850", "book.db"}, "--charset needs --csv or --json"},
          {{"--bom", "book.db"}, "--bom needs --csv"},
          {{"--json", "--bom", "book.db"}, "--bom needs --csv"},
          {{"--csv", "-s", "book.db"}, "-s does not go with --csv"},
          {{"-w", "--json", "book.db"}, "-w does not go with --json"},
          {{"--json", "-n", "book.db"}, "-n does not go with --json"},
          {{"--fields", "-w", "book.db"}, "-w does not go with --fields"},
          {{"--fields", "-n", "book.db"}, "-n does not go with --fields"},
          {{"--fields", "-o", "book.db"}, "-o does not go with --fields"},
          {{"--fields", "--csv", "book.db"}, "--csv does not go with --fields"},
          {{"-s", "--fields", "--json", "book.db"}, "-s does not go with --json"},
          {{"--fields", "--json", "--charset", "CP850", "book.db"},
           "--charset does not go with --fields"},
          {{"--header", "-n", "book.db"}, "-n does not go with --header"},
          {{"--header", "--json", "book.db"}, "--json does not go with --header"},
          {{"--delimiter", ";", "book.db"}, "--delimiter needs --csv"},
          {{"--csv", "--delimiter", "::", "book.db"},
           "unknown delimiter '::' (tab, or one printable ASCII character other than \", the "
           "digits, - and :)"},
          {{"--json", "--quote-all", "book.db"}, "--quote-all needs --csv"},
      },
      spill_usage);
}

// Unlike tabspill, tabfill reads options after the database too: "book.db -anx" complains of '-x',
// not of the order, and a --check on each side of the name is one given twice. A second name is
// the input file, so only a third is too many. --bom and --quote-all, which tabspill knows, are
// unknown options here.
TEST(UsageMessage, TabfillSaysWhatIsWrong) {
  expect_usage_messages(
      TABFILL_BIN,
      {
          {{}, "no database named"},
          {{"-an"}, "no database named"},
          {{"book.db", "in.txt", "more.txt"}, "one input file only: 'more.txt'"},
          {{"--csv", "book.db", "in", "more"}, "one input file only: 'more'"},
          {{"book.db", "--", "in.txt", "-n"}, "one input file only: '-n'"},
          {{"--cvs", "book.db"}, "unknown option '--cvs'"},
          {{"--chek", "book.db"}, "unknown option '--chek'"},
          {{"--bom", "--csv", "book.db"}, "unknown option '--bom'"},
          {{"-c", "book.db"}, "unknown option '-c'"},
          {{"book.db", "-anx"}, "unknown option '-x'"},
          {{"-x.db", "in.txt"}, "unknown option '-x'"},
          {{"-check", "book.db"}, "unknown option '-check' (did you mean --check?)"},
          {{"--check=1", "book.db"}, "--check takes no value"},
          {{"--check", "book.db", "--check"}, "--check given twice"},
          {{"--csv", "--csv", "book.db"}, "--csv given twice"},
          {{"--json", "book.db", "--json"}, "--json given twice"},
          {{"--csv", "--charset=CP850", "book.db", "--charset=CP850"}, "--charset given twice"},
          {{"--csv", "--json", "book.db"}, "--json does not go with --csv"},
          {{"--charset", "CP850", "book.db"}, "--charset needs --csv or --json"},
          {{"book.db", "--csv", "--charset"}, "--charset needs a value (--charset NAME)"},
          {{"--json", "--delimiter", ";", "book.db"}, "--delimiter needs --csv"},
          {{"--csv", "--delimiter=\"", "book.db"},
           "unknown delimiter '\"' (tab, or one printable ASCII character other than \", the "
           "digits, - and :)"},
          {{"--csv", "--quote-all", "book.db"}, "unknown option '--quote-all'"},
      },
      fill_usage);
}

// A name that begins with '-' follows "--"; after it nothing is an option.
TEST(UsageMessage, DashesEndTheOptions) {
  TempDir dir;
  write_file(dir.file("-x.db"), example_database());
  RunOptions o;
  // The names have to be relative for this test: with the directory in front they would no longer
  // begin with '-'.
  o.cwd = dir.path();
  const RunResult dump = run_program(TABSPILL_BIN, {"-q", "--", "-x.db"}, o);
  EXPECT_EQ(dump.err, "");
  EXPECT_EQ(dump.exit_status, 0);
  // The dump starts with the line of field names, so the text before the first comma is the first
  // field's quoted name. Without a comma, find gives npos and the whole output is compared.
  EXPECT_EQ(dump.out.substr(0, dump.out.find(',')), "\"&Name\"");

  // A names line with a single field, then one record giving its value.
  write_file(dir.file("-in.txt"), "\"&Name\"\n\"Dash\"\n");
  const RunResult load = run_program(TABFILL_BIN, {"-nq", "--", "-x.db", "-in.txt"}, o);
  EXPECT_EQ(load.err, "");
  EXPECT_EQ(load.exit_status, 0);
  // rfind from position 0 can match only at the very start, so this is a prefix test. With -n the
  // names line is left out and the first record leads. The comma after "Dash" shows that the
  // record is dumped with further fields, though the input named just one.
  EXPECT_EQ(run_program(TABSPILL_BIN, {"-nq", "--", "-x.db"}, o).out.rfind("\"Dash\",", 0), 0u);
}

}  // namespace
}  // namespace tab::testsupport
