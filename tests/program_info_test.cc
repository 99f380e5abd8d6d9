// --help and --version of both programs, run as built: only whole arguments
// count, the texts go to standard output, and every other argument keeps
// its meaning.
#include "common/program_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/db_builder.h"
#include "testsupport/run_program.h"

namespace tab::testing {
namespace {

const std::string kSpillUsage = "usage: tabspill [-noqsw] file\n";
const std::string kFillUsage = "usage: tabfill [-an] <database file> [<input file>]\n";

struct Case {
  std::string program;
  std::vector<std::string> args;
  enum { kHelp, kVersion, kUsage } expect;
};

TEST(ProgramInfo, HelpAndVersionAreWholeArguments) {
  const Case cases[] = {
      {TABSPILL_BIN, {"--help"}, Case::kHelp},
      {TABSPILL_BIN, {"--version"}, Case::kVersion},
      {TABSPILL_BIN, {"-q", "--version"}, Case::kVersion},   // among the options
      {TABSPILL_BIN, {"--help", "--version"}, Case::kHelp},  // the first one counts
      {TABSPILL_BIN, {"--help", "-x"}, Case::kHelp},
      {TABSPILL_BIN, {"-x", "--help"}, Case::kUsage},  // the bad letter comes first
      {TABSPILL_BIN, {"db", "--help"}, Case::kUsage},  // after the name: a second name
      {TABSPILL_BIN, {"-help", "db"}, Case::kUsage},
      {TABSPILL_BIN, {"--hel", "db"}, Case::kUsage},
      {TABSPILL_BIN, {"--helpx", "db"}, Case::kUsage},
      {TABSPILL_BIN, {"--version=1", "db"}, Case::kUsage},
      {TABFILL_BIN, {"--help"}, Case::kHelp},
      {TABFILL_BIN, {"--version"}, Case::kVersion},
      {TABFILL_BIN, {"book.dat", "-a", "--version"}, Case::kVersion},  // options and names mix
      {TABFILL_BIN, {"--version", "a", "b", "c"}, Case::kVersion},
      {TABFILL_BIN, {"a", "b", "c", "--help"}, Case::kUsage},  // the third name comes first
      {TABFILL_BIN, {"-help", "book.dat"}, Case::kUsage},
      {TABFILL_BIN, {"--versio", "book.dat"}, Case::kUsage},
      {TABFILL_BIN, {"--HELP", "book.dat"}, Case::kUsage},
  };
  for (const Case& c : cases) {
    const bool spill = c.program == TABSPILL_BIN;
    const std::string name = spill ? "tabspill" : "tabfill";
    SCOPED_TRACE(name + " " + ::testing::PrintToString(c.args));
    RunResult r = run_program(c.program, c.args);
    ASSERT_FALSE(r.signaled);
    switch (c.expect) {
      case Case::kHelp:
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.err, "");
        // The usage line first, then a line for every option.
        EXPECT_EQ(r.out.rfind(spill ? kSpillUsage : kFillUsage, 0), 0u) << r.out;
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
        EXPECT_FALSE(tools_version().empty());
        EXPECT_EQ(r.out, name + " " + std::string(tools_version()) + "\n");
        break;
      case Case::kUsage:
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, spill ? kSpillUsage : kFillUsage);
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
}  // namespace tab::testing
