// --help and --version of both programs, run as built: only whole arguments
// count, the texts go to standard output, and every other argument keeps
// its meaning.
#include "common/program_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/db_builder.h"
#include "testsupport/run_program.h"

namespace tab::testsupport {
namespace {

// Both usage lines are compared in two places: as the start of the help text and as the second
// line of the message for a refused command line. When a program's usage changes, its line here
// must follow.
const std::string kSpillUsage = "usage: tabspill [-noqsw] file\n";
const std::string kFillUsage =
    "usage: tabfill [-anq] [--skip-unknown] <database file> [<input file>]\n";

// `mistake` holds the message without the program's name, which the check puts in front; rows that
// expect help or the version leave it empty.
struct Case {
  std::string program;
  std::vector<std::string> args;
  enum { kHelp, kVersion, kUsage } expect;
  std::string mistake = "";  // for kUsage: the first line of the usage message
};

TEST(ProgramInfo, HelpAndVersionAreWholeArguments) {
  // Arguments are judged from left to right and the first that decides wins: `--help -x` gives the
  // help, `-x --help` the error. A group of letters differs: `-hx` is an error although the h
  // comes first.
  const Case cases[] = {
      {TABSPILL_BIN, {"--help"}, Case::kHelp},
      {TABSPILL_BIN, {"--version"}, Case::kVersion},
      {TABSPILL_BIN, {"-q", "--version"}, Case::kVersion},   // among the options
      {TABSPILL_BIN, {"--help", "--version"}, Case::kHelp},  // the first one counts
      {TABSPILL_BIN, {"--help", "-x"}, Case::kHelp},
      {TABSPILL_BIN, {"-h"}, Case::kHelp},
      {TABSPILL_BIN, {"-qh", "--cvs"}, Case::kHelp},                          // a letter of a group
      {TABSPILL_BIN, {"-x", "--help"}, Case::kUsage, "unknown option '-x'"},  // it comes first
      {TABSPILL_BIN, {"-hx"}, Case::kUsage, "unknown option '-x'"},  // a group is read whole
      {TABSPILL_BIN, {"db", "--help"}, Case::kUsage, "options come before the database: '--help'"},
      {TABSPILL_BIN,
       {"-help", "db"},
       Case::kUsage,
       "unknown option '-help' (did you mean --help?)"},
      {TABSPILL_BIN, {"--hel", "db"}, Case::kUsage, "unknown option '--hel'"},
      {TABSPILL_BIN, {"--helpx", "db"}, Case::kUsage, "unknown option '--helpx'"},
      {TABSPILL_BIN, {"--version=1", "db"}, Case::kUsage, "--version takes no value"},
      {TABFILL_BIN, {"--help"}, Case::kHelp},
      {TABFILL_BIN, {"--version"}, Case::kVersion},
      {TABFILL_BIN, {"-h"}, Case::kHelp},
      {TABFILL_BIN, {"book.dat", "-nh"}, Case::kHelp},
      {TABFILL_BIN, {"book.dat", "-a", "--version"}, Case::kVersion},  // options and names mix
      {TABFILL_BIN, {"--version", "a", "b", "c"}, Case::kVersion},
      {TABFILL_BIN, {"a", "b", "c", "--help"}, Case::kHelp},  // names count after the options
      {TABFILL_BIN,
       {"-help", "book.dat"},
       Case::kUsage,
       "unknown option '-help' (did you mean --help?)"},
      {TABFILL_BIN, {"--versio", "book.dat"}, Case::kUsage, "unknown option '--versio'"},
      {TABFILL_BIN, {"--HELP", "book.dat"}, Case::kUsage, "unknown option '--HELP'"},
  };
  for (const Case& c : cases) {
    const bool spill = c.program == TABSPILL_BIN;
    const std::string name = spill ? "tabspill" : "tabfill";
    SCOPED_TRACE(name + " " + ::testing::PrintToString(c.args));
    RunResult r = run_program(c.program, c.args);
    // After a signal there is no exit status worth comparing, so the test stops here.
    ASSERT_FALSE(r.signaled);
    switch (c.expect) {
      case Case::kHelp:
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.err, "");
        // The usage line first, then a line for every option.
        EXPECT_EQ(r.out.rfind(spill ? kSpillUsage : kFillUsage, 0), 0u) << r.out;
        // An option counts when it starts a line after two spaces and a space follows it; a
        // mention inside the text of another option would not do.
        for (const char* option : spill ? std::vector<const char*>{"-n", "-o", "-q", "-s", "-w"}
                                        : std::vector<const char*>{"-a", "-n"}) {
          EXPECT_NE(r.out.find(std::string("\n  ") + option + " "), std::string::npos) << option;
        }
        EXPECT_NE(r.out.find("\n  --help "), std::string::npos);
        EXPECT_NE(r.out.find("\n  --version "), std::string::npos);
        break;
      case Case::kVersion:
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.err, "");
        // An empty version would still pass the comparison below, as both sides would lack it.
        EXPECT_FALSE(tools_version().empty());
        EXPECT_EQ(r.out, name + " " + std::string(tools_version()) + "\n");
        break;
      case Case::kUsage:
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.out, "");
        // The whole message is compared: the mistake, the usage and the hint, with no room for
        // further complaints.
        EXPECT_EQ(r.err, name + ": " + c.mistake + "\n" + (spill ? kSpillUsage : kFillUsage) +
                             "Try '" + name + " --help'.\n");
        break;
    }
  }
}

TEST(ProgramInfo, FailedWriteOfTheTextIsAnError) {
  RunOptions full;
  full.stdout_path = "/dev/full";
  for (const char* arg : {"--help", "--version"}) {
    SCOPED_TRACE(arg);
    RunResult r = run_program(TABSPILL_BIN, {arg}, full);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "tabspill: can't write to standard output: No space left on device\n");
    r = run_program(TABFILL_BIN, {arg}, full);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "tabfill(0): can't write to standard output: No space left on device\n");
  }
}

// The database is named before `--help`, so its name has already been passed when the help is
// asked for. No load may have begun by then: the database keeps its bytes, and neither a new file
// nor a backup appears.
TEST(ProgramInfo, HelpDoesNotTouchTheNamedFiles) {
  TempDir dir;
  const std::string db = dir.file("book.dat");
  write_file(db, example_database());
  RunResult r = run_program(TABFILL_BIN, {db, "--help"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(read_file(db), example_database());
  EXPECT_FALSE(file_exists(dir.file("book.new")));
  EXPECT_FALSE(file_exists(dir.file("book.bak")));
}

}  // namespace
}  // namespace tab::testsupport
