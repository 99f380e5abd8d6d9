// Both programs under an address-space limit at every size from the least
// that lets them start to the most a run needs: each run completes, or
// ends with "out of memory" in its message form and exit 1, never in an
// abort.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/db_builder.h"
#include "testsupport/run_program.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Compilers tell of a sanitizer in two ways, by a macro or by __has_feature. The latter is tested
// in a nested #if, because a compiler that lacks it could not parse the condition.
#define TAB_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TAB_SANITIZED 1
#endif
#endif

namespace tab::testsupport {
namespace {

constexpr const char* kSanitized = "sanitizers reserve more address space than any limit leaves";
// The grain of both the search and the scan: a smaller step tries more limits, and each costs a
// run of the program.
constexpr long long kStep = 64 * 1024;

std::string big_database() {
  const std::vector<TestField> fs = {text_field("name", 0), note_field("note", 2),
                                     time_field("time", 4)};
  DbBuilder db;
  db.fields(fs);
  for (int i = 0; i < 1500; ++i) {
    const auto n = static_cast<std::uint16_t>(i);
    // Record i refers to note i, so the note has to be added under the same number. The long
    // fillers bring the database to several hundred kilobytes, enough to need memory beyond what
    // starting takes.
    db.note(n, "note " + std::to_string(i) + std::string(300, 'n'));
    db.data(n, DataBody(fs)
                   .text(0, "record " + std::to_string(i) + std::string(200, 'x'))
                   .note(1, n)
                   .time(2, static_cast<std::uint16_t>(i % 1440))
                   .bytes());
  }
  return db.bytes();
}

RunResult run_limited(const std::string& program, const std::vector<std::string>& args,
                      long long limit, const std::string& stdin_data = "") {
  RunOptions o;
  o.address_space_limit = limit;
  o.stdin_data = stdin_data;
  return run_program(program, args, o);
}

// The least limit, in steps, at which `works` holds, searched between
// `low` (where it does not) and `high` (where it does).
template <typename Works>
long long least_limit(long long low, long long high, Works works) {
  // The distance from `low` to `high` must be a whole number of steps. Inside the loop it is then
  // at least two steps, so `mid` lies at least one step above `low` and the range shrinks each
  // time; with three steps left, `mid` is one step up. Neither end is tried itself, so `high`
  // comes back even if `works` fails there.
  while (high - low > kStep) {
    long long mid = low + (high - low) / 2 / kStep * kStep;
    if (works(mid)) {
      high = mid;
    } else {
      low = mid;
    }
  }
  return high;
}

// Limits from where `program --version` starts to where the run completes.
template <typename Completes>
std::pair<long long, long long> limits_to_scan(const std::string& program, Completes completes) {
  // 4 GiB is 65536 steps, so the search for the start takes 16 runs.
  const long long most = 1LL << 32;
  auto starts = [&](long long limit) {
    return run_limited(program, {"--version"}, limit).exit_status == 0;
  };
  const long long start = least_limit(0, most, starts);
  return {start, least_limit(start, most, completes)};
}

TEST(MemoryLimit, TabspillReportsOutOfMemory) {
#ifdef TAB_SANITIZED
  GTEST_SKIP() << kSanitized;
#endif
  TempDir dir;
  const std::string db = dir.file("big.db");
  write_file(db, big_database());
  // The run without a limit gives the output that limited runs are measured against.
  const RunResult full = run_program(TABSPILL_BIN, {"-q", db});
  ASSERT_EQ(full.exit_status, 0);
  auto completes = [&](long long limit) {
    RunResult r = run_limited(TABSPILL_BIN, {"-q", db}, limit);
    return r.exit_status == 0 && r.out == full.out;
  };
  const auto [start, enough] = limits_to_scan(TABSPILL_BIN, completes);
  int refused = 0;
  // Every step is tried, as a search alone would show only where runs begin to complete, not how
  // each smaller limit fails.
  for (long long limit = start; limit <= enough; limit += kStep) {
    SCOPED_TRACE(limit);
    RunResult r = run_limited(TABSPILL_BIN, {"-q", db}, limit);
    // Checked before the exit status, which says nothing about a program ended by a signal.
    ASSERT_FALSE(r.signaled) << "signal " << r.signal << ": " << r.err;
    if (r.exit_status == 0) {
      EXPECT_EQ(r.out, full.out);
      continue;
    }
    ++refused;
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "tabspill: out of memory\n");
    // What was written before memory ran out must be the beginning of the full output, with
    // nothing wrong or extra in it.
    EXPECT_EQ(full.out.substr(0, r.out.size()), r.out);
  }
  // If no limit made a run fail, the scan has tested nothing.
  EXPECT_GT(refused, 0);
}

TEST(MemoryLimit, TabfillReportsOutOfMemoryAndKeepsTheDatabase) {
#ifdef TAB_SANITIZED
  GTEST_SKIP() << kSanitized;
#endif
  TempDir dir;
  const std::string db = dir.file("big.db");
  const std::string database = big_database();
  const std::string text = run_program(TABSPILL_BIN, {"-q",
                                                      [&] {
                                                        // Arguments are evaluated before the call, so the
                                                        // file is there by the time the program starts.
                                                        write_file(db, database);
                                                        return db;
                                                      }()})
                               .out;
  auto completes = [&](long long limit) {
    // A load that completes changes the database, so each run has to start from a fresh copy.
    write_file(db, database);
    return run_limited(TABFILL_BIN, {"-n", db}, limit, text).exit_status == 0;
  };
  const auto [start, enough] = limits_to_scan(TABFILL_BIN, completes);
  int refused = 0;
  for (long long limit = start; limit <= enough; limit += kStep) {
    SCOPED_TRACE(limit);
    write_file(db, database);
    RunResult r = run_limited(TABFILL_BIN, {"-n", db}, limit, text);
    ASSERT_FALSE(r.signaled) << "signal " << r.signal << ": " << r.err;
    if (r.exit_status == 0) continue;
    ++refused;
    EXPECT_EQ(r.exit_status, 1);
    // The number in the parentheses depends on how far the load got, so only the text around it is
    // compared.
    EXPECT_TRUE(r.err.starts_with("tabfill(") && r.err.ends_with("): out of memory\n")) << r.err;
    // Compared with == inside EXPECT_TRUE, which keeps the bytes of a whole database out of the
    // failure message.
    EXPECT_TRUE(read_file(db) == database) << "database changed";
  }
  EXPECT_GT(refused, 0);
}

// A header line of millions of columns is refused at its first column that
// cannot map, in a load and in a check alike, within a small address space.
TEST(MemoryLimit, HugeHeaderLineIsRefusedInLittleMemory) {
#ifdef TAB_SANITIZED
  GTEST_SKIP() << kSanitized;
#endif
  TempDir dir;
  const std::string db = dir.file("big.db");
  const std::string database = big_database();
  // Only the starting limit is wanted; a condition that is always true lets the second search
  // finish without running the program.
  const long long start = limits_to_scan(TABFILL_BIN, [](long long) { return true; }).first;
  const long long limit = start + (32LL << 20);
  // 8 Mi commas make over eight million empty columns. The limit leaves 32 MiB above the start, so
  // keeping just four bytes for each column would use all of it.
  const std::string commas(8 << 20, ',');
  std::string names;
  for (int i = 0; i < 5000; ++i) names += "name,";
  // The last comma becomes the line end, so the line holds 5000 equal names and no empty column.
  // The second is already a repeat.
  names.back() = '\n';
  struct Case {
    std::vector<std::string> options;
    std::string header;
    std::string message;
  } cases[] = {
      {{}, commas + "\n", "can't match field ''"},
      {{"--csv"}, commas + "\n", "can't match field ''"},
      {{"--check"}, commas + "\n", "can't match field ''"},
      {{"--csv", "--check"}, commas + "\n", "can't match field ''"},
      {{}, names, "field 'name' is named more than once"},
      {{"--csv", "--check"}, names, "field 'name' is named more than once"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "text" : c.options[0] + " " + c.options.back());
    write_file(db, database);
    std::vector<std::string> args = c.options;
    args.push_back(db);
    const RunResult r = run_limited(TABFILL_BIN, args, limit, c.header);
    ASSERT_FALSE(r.signaled) << "signal " << r.signal << ": " << r.err;
    EXPECT_EQ(r.exit_status, 1);
    // The whole of the error output is compared, so the refusal must be the only message, and must
    // not be "out of memory".
    EXPECT_EQ(r.err, "tabfill(1): " + c.message + "\n");
    EXPECT_TRUE(read_file(db) == database) << "database changed";
  }
}

}  // namespace
}  // namespace tab::testsupport
