// tabspill with a failure injected at every open, write and close it makes
// in turn, and at the widening of the pipe it writes to: it either completes
// with exactly the right output or exits 1 with its message, never exit 0
// with text missing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/output.h"
#include "fault_inject/fault_env.h"
#include "testsupport/db_builder.h"
#include "testsupport/run_program.h"

namespace tab::testsupport {
namespace {

// Large enough that the dump leaves in several writes, with a warning on
// standard error before it.
std::string big_database() {
  const std::vector<TestField> fs = {text_field("name", 0), note_field("note", 2),
                                     time_field("time", 4)};
  DbBuilder db('W');
  db.fields(fs);
  db.note(0, "a note\nover two lines");
  for (int i = 0; i < 4000; ++i) {
    db.data(static_cast<std::uint16_t>(i),
            DataBody(fs)
                .text(0, "record " + std::to_string(i) + " " + std::string(200, 'x'))
                .note(1, i % 2 ? 0 : kNoNote)
                .time(2, static_cast<std::uint16_t>(i % 1440))
                .bytes());
  }
  return db.bytes();
}

TEST(TabspillFaults, EveryFailingCallEndsInExitOneOrACompleteDump) {
  TempDir dir;
  const std::string db = dir.file("db.dat");
  write_file(db, big_database());
  const RunResult clean = run_program(TABSPILL_BIN, {db});
  ASSERT_EQ(clean.exit_status, 0);
  ASSERT_GT(clean.out.size(), 3 * Output::kBlockSize);

  const std::string log = dir.file("calls.log");
  RunOptions counting;
  counting.env = fault_env({}, log);
  const RunResult counted = run_program(TABSPILL_BIN, {db}, counting);
  EXPECT_EQ(counted.out, clean.out);
  EXPECT_EQ(counted.err, clean.err);
  const std::vector<std::string> calls = logged_calls(log);
  const auto counts = call_counts(calls);
  // The database open, the widening of the output pipe, the warning,
  // several writes of the dump.
  EXPECT_GE(counts.count("open") ? counts.at("open") : 0, 1);
  EXPECT_EQ(counts.count("pipe_size") ? counts.at("pipe_size") : 0, 1);
  EXPECT_GE(counts.count("write") ? counts.at("write") : 0, 4);

  int injected = 0, failed_runs = 0;
  for (const char* error : {"EIO", "ENOSPC", "EACCES"}) {
    for (long n = 1; n <= static_cast<long>(calls.size()); ++n) {
      SCOPED_TRACE(std::string(error) + " at call " + std::to_string(n) + " (" + calls[n - 1] +
                   ")");
      Fault fault;
      fault.fail_at = n;
      fault.error = error;
      RunOptions o;
      o.env = fault_env(fault);
      const RunResult r = run_program(TABSPILL_BIN, {db}, o);
      ++injected;
      ASSERT_FALSE(r.signaled) << r.signal;
      if (r.exit_status == 0) {
        // Only a failed close of the database, or a pipe left as narrow as
        // it was, may pass unnoticed.
        EXPECT_TRUE(calls[n - 1] == "close" || calls[n - 1] == "pipe_size") << calls[n - 1];
        EXPECT_EQ(r.out, clean.out);
        EXPECT_EQ(r.err, clean.err);
        continue;
      }
      ++failed_runs;
      EXPECT_EQ(r.exit_status, 1);
      EXPECT_EQ(clean.out.compare(0, r.out.size(), r.out), 0) << "output is not a prefix";
      EXPECT_LT(r.out.size(), clean.out.size());
      // The last line on standard error is the fatal message.
      ASSERT_FALSE(r.err.empty());
      EXPECT_EQ(r.err.back(), '\n');
      const std::string last = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
      EXPECT_EQ(last.rfind("tabspill: can't ", 0), 0u) << last;
    }
  }
  std::cout << "[ faults   ] tabspill: " << injected << " injected, " << failed_runs
            << " ended in exit 1, the rest complete\n";
}

}  // namespace
}  // namespace tab::testsupport
