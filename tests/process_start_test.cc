// Both programs started the way a careless script starts them: with a
// standard descriptor closed, under a file-size limit. They must not read
// or write the wrong file, and must end with their normal message instead
// of a signal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/db_builder.h"
#include "testsupport/run_program.h"

namespace tab::testsupport {
namespace {

const std::string kLoadText =
    "Name,Phone,Category\n"
    "\"Ada\",\"+44\",\"Work\"\n"
    "Grace,555,Family\n";

// A database and an input in a directory the programs run in, so that
// messages carry the short names.
struct Workspace {
  TempDir dir;
  const std::string database = example_database();

  Workspace() {
    write_file(dir.file("book.dat"), database);
    write_file(dir.file("in.txt"), kLoadText);
  }
  RunResult run(const char* program, const std::vector<std::string>& args, RunOptions o = {}) {
    o.cwd = dir.path();
    return run_program(program, args, o);
  }
};

// The database a load of kLoadText leaves, and the dump of the example.
std::string loaded_database() {
  Workspace w;
  const RunResult r = w.run(TABFILL_BIN, {"book.dat", "in.txt"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  return read_file(w.dir.file("book.dat"));
}
std::string example_dump() {
  Workspace w;
  return w.run(TABSPILL_BIN, {"-q", "book.dat"}).out;
}

TEST(ProcessStart, ClosedStandardDescriptorsAreNeitherReadNorWrittenAsFiles) {
  const std::string loaded = loaded_database();
  const std::string dump = example_dump();
  struct Case {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    std::vector<int> closed;
    int exit_status;
    std::string err;
    bool database_loaded;  // tabfill: loaded, or left as it was
    std::string out;       // tabspill
  } cases[] = {
      // Without the reservation the database would be opened as descriptor
      // 0 and read as the input.
      {"tabfill, input from a closed standard input",
       TABFILL_BIN,
       {"book.dat"},
       {0},
       1,
       "tabfill(0): can't read standard input: Bad file descriptor\n",
       false,
       ""},
      {"tabfill, input file, standard input closed",
       TABFILL_BIN,
       {"-q", "book.dat", "in.txt"},
       {0},
       0,
       "",
       true,
       ""},
      {"tabfill, standard output closed",
       TABFILL_BIN,
       {"-q", "book.dat", "in.txt"},
       {1},
       0,
       "",
       true,
       ""},
      {"tabfill, standard input and error closed",
       TABFILL_BIN,
       {"book.dat", "in.txt"},
       {0, 2},
       0,
       "",
       true,
       ""},
      {"tabfill, error with standard error closed",
       TABFILL_BIN,
       {"book.dat", "missing.txt"},
       {2},
       1,
       "",
       false,
       ""},
      // A closed standard error silences the messages and changes nothing
      // else: not the verdict of a check, not a dump with a warning.
      {"tabfill --check, standard error closed",
       TABFILL_BIN,
       {"--check", "book.dat", "in.txt"},
       {2},
       0,
       "",
       false,
       ""},
      {"tabfill --version, standard output closed",
       TABFILL_BIN,
       {"--version"},
       {1},
       1,
       "tabfill(0): can't write to standard output: Bad file descriptor\n",
       false,
       ""},
      {"tabspill, standard output closed",
       TABSPILL_BIN,
       {"-q", "book.dat"},
       {1},
       1,
       "tabspill: can't write to standard output: Bad file descriptor\n",
       false,
       ""},
      {"tabspill, standard input closed",
       TABSPILL_BIN,
       {"-q", "book.dat"},
       {0},
       0,
       "",
       false,
       dump},
      {"tabspill, a warning with standard error closed",
       TABSPILL_BIN,
       {"book.dat"},
       {2},
       0,
       "",
       false,
       dump},
      {"tabspill, standard output and error closed",
       TABSPILL_BIN,
       {"-q", "book.dat"},
       {1, 2},
       1,
       "",
       false,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace w;
    RunOptions o;
    o.closed = c.closed;
    const RunResult r = w.run(c.program, c.args, o);
    EXPECT_FALSE(r.signaled) << "signal " << r.signal;
    EXPECT_EQ(r.exit_status, c.exit_status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(read_file(w.dir.file("book.dat")), c.database_loaded ? loaded : w.database);
    EXPECT_EQ(file_exists(w.dir.file("book.bak")), c.database_loaded);
  }
}

// A shell's `ulimit -f` leaves SIGXFSZ at its default action, which would
// kill the program without a word at the first write past the limit.
TEST(ProcessStart, AFileSizeLimitEndsTheRunWithAMessage) {
  {
    Workspace w;
    RunOptions o;
    o.file_size_limit = 100;
    const RunResult r = w.run(TABFILL_BIN, {"book.dat", "in.txt"}, o);
    EXPECT_FALSE(r.signaled) << "signal " << r.signal;
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "tabfill(3): can't write book.new: File too large\n");
    EXPECT_EQ(read_file(w.dir.file("book.dat")), w.database);
    EXPECT_FALSE(file_exists(w.dir.file("book.bak")));
  }
  {
    Workspace w;
    RunOptions o;
    o.file_size_limit = 100;
    o.stdout_path = w.dir.file("dump.txt");
    const RunResult r = w.run(TABSPILL_BIN, {"-q", "book.dat"}, o);
    EXPECT_FALSE(r.signaled) << "signal " << r.signal;
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "tabspill: can't write to standard output: File too large\n");
    EXPECT_EQ(read_file(w.dir.file("dump.txt")), example_dump().substr(0, 100));
  }
}

}  // namespace
}  // namespace tab::testsupport
