// How the built tabspill hands its text on: in writes of whole blocks (read
// from the fault library's log of its calls), and into a pipe that it
// widens when it may, a refusal changing nothing of the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <numeric>
#include <string>
#include <vector>

#include "common/fd.h"
#include "common/output.h"
#include "fault_inject/fault_env.h"
#include "testsupport/db_builder.h"
#include "testsupport/run_program.h"

namespace tab::testsupport {
namespace {

// A dump of several blocks in every form.
std::string long_database() {
  const std::vector<TestField> fs = {text_field("name", 0), time_field("time", 2)};
  DbBuilder db('A');
  db.fields(fs);
  for (int i = 0; i < 5000; ++i) {
    db.data(static_cast<std::uint16_t>(i),
            DataBody(fs)
                .text(0, "record \"" + std::to_string(i) + "\" caf\351 " + std::string(250, 'y'))
                .time(1, static_cast<std::uint16_t>(i % 1440))
                .bytes());
  }
  return db.bytes();
}

TEST(TabspillOutput, TheDumpLeavesInWholeBlocksOnlyTheLastWriteShort) {
  TempDir dir;
  const std::string db = dir.file("db.dat");
  write_file(db, long_database());
  const std::string log = dir.file("calls.log");
  const std::string out_file = dir.file("out.txt");
  for (const std::vector<std::string>& form :
       std::vector<std::vector<std::string>>{{}, {"-w"}, {"--csv"}, {"--json"}}) {
    std::vector<std::string> args = form;
    args.push_back(db);
    const RunResult clean = run_program(TABSPILL_BIN, args);
    ASSERT_EQ(clean.exit_status, 0);
    ASSERT_GT(clean.out.size(), 3 * Output::kBlockSize);
    for (bool to_file : {false, true}) {
      SCOPED_TRACE((form.empty() ? std::string("text") : form[0]) +
                   (to_file ? " into a file" : " into a pipe"));
      ::unlink(log.c_str());
      RunOptions o;
      o.env = fault_env({}, log);
      if (to_file) o.stdout_path = out_file;
      const RunResult r = run_program(TABSPILL_BIN, args, o);
      EXPECT_EQ(r.exit_status, 0);
      EXPECT_EQ(to_file ? read_file(out_file) : r.out, clean.out);
      const std::vector<std::size_t> sizes = logged_writes(log, 1);
      ASSERT_FALSE(sizes.empty());
      EXPECT_EQ(std::accumulate(sizes.begin(), sizes.end(), std::size_t{0}), clean.out.size());
      for (std::size_t i = 0; i + 1 < sizes.size(); ++i) {
        EXPECT_EQ(sizes[i], Output::kBlockSize) << "write " << i;
      }
      EXPECT_GT(sizes.back(), 0u);
      EXPECT_LE(sizes.back(), Output::kBlockSize);
    }
  }
}

// A pipe of the test's own, given to tabspill as its standard output, so
// that the test sees the pipe's capacity after the run. What tabspill
// writes must fit the pipe: nothing reads it during the run.
struct OwnPipe {
  Fd read_end, write_end;
  OwnPipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe: " << errno;
    read_end = Fd(ends[0]);
    write_end = Fd(ends[1]);
  }
  int capacity() const { return ::fcntl(read_end.get(), F_GETPIPE_SZ); }
  // Runs tabspill with the pipe as standard output; returns what it wrote.
  std::string run(const std::vector<std::string>& args, RunOptions o = {}) {
    // The child opens the pipe anew by its descriptor, before its exec.
    o.stdout_path = "/proc/self/fd/" + std::to_string(write_end.get());
    const RunResult r = run_program(TABSPILL_BIN, args, o);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    write_end.reset();
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(read_end.get(), buf, sizeof buf)) > 0;) out.append(buf, n);
    return out;
  }
};

// The example database and its dump, run into a pipe with the fault
// library counting only the widenings of the pipe.
class TabspillPipe : public ::testing::Test {
 protected:
  TabspillPipe() {
    write_file(db, example_database());
    dump = run_program(TABSPILL_BIN, {"-q", db}).out;
  }
  // The widening numbered `fail_at` (0: none) fails with errno `error`.
  RunOptions logging(long fail_at = 0, const std::string& error = "EIO") {
    Fault fault;
    fault.fail_at = fail_at;
    fault.error = error;
    fault.only = "pipe_size";
    RunOptions o;
    o.env = fault_env(fault, log);
    return o;
  }

  TempDir dir;
  const std::string db = dir.file("db.dat");
  const std::string log = dir.file("calls.log");
  std::string dump;
};

TEST_F(TabspillPipe, IsWidenedWhenItHoldsLess) {
  OwnPipe narrow;
  ASSERT_LT(narrow.capacity(), kWidePipe);
  EXPECT_EQ(narrow.run({"-q", db}, logging()), dump);
  EXPECT_EQ(narrow.capacity(), kWidePipe);
  EXPECT_EQ(read_file(log), "1 pipe_size\n");

  // A pipe that holds as much already is left as it is.
  ::unlink(log.c_str());
  OwnPipe wide;
  ASSERT_EQ(::fcntl(wide.write_end.get(), F_SETPIPE_SZ, kWidePipe), kWidePipe);
  EXPECT_EQ(wide.run({"-q", db}, logging()), dump);
  EXPECT_EQ(wide.capacity(), kWidePipe);
  EXPECT_EQ(read_file(log), "");
}

TEST_F(TabspillPipe, ARefusedWideningChangesNothingOfTheRun) {
  OwnPipe pipe;
  const int capacity = pipe.capacity();
  // EPERM: what a user's limit on the memory of pipes gives.
  EXPECT_EQ(pipe.run({"-q", db}, logging(1, "EPERM")), dump);
  EXPECT_EQ(pipe.capacity(), capacity);
  EXPECT_EQ(read_file(log), "1 pipe_size FAILED\n");
}

}  // namespace
}  // namespace tab::testsupport
