// tabfill under failure: an I/O error injected at every call it makes, a
// file-size limit at every size, SIGKILL at every call and at random
// moments, the signals that end a run, two loads at once, and files it may
// not read or write. The rule everywhere: exit 0 and the database is
// exactly the loaded result, or exit 1 with a message (or the end by a
// signal) and the database (and any old backup) byte for byte as before,
// with no new file left; after a kill, the database name holds the
// complete old or the complete new database.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "fault_inject/fault_env.h"
#include "testsupport/db_builder.h"
#include "testsupport/run_program.h"

namespace tab::testsupport {
namespace {

// A load of the example database with notes, categories, every field type,
// escapes and a wrapped line, and `more` lines of the same kind after them.
std::string load_text(int more = 0) {
  std::string t =
      "; loaded by the fault tests\n"
      "Name,Company,Phone,Category,\"Call time\",Birthday,Private,Favourite,Home,Work,Note\n"
      "\"Ada\",\"Engines, Ltd\",\"+44\",\"Work;Lab\",0930,19151210,0,1,0,1,\"a \\\"note\\\"\\n2\"\n"
      "Grace,,555,Family,,19061209,1,0,1,0,\n"
      "\"Jos\\351\",\"Back\\\\slash\",,,0000,,0,0,0,0,\"wrapped \\\n"
      "note\"\n";
  for (int i = 0; i < more; ++i) {
    t += "\"Person " + std::to_string(i) + "\",Co,1,Pets,1200,20000101,1,1,1,0,\"n" +
         std::to_string(i) + "\"\n";
  }
  return t;
}

// An old backup, which a failed load must leave alone: a database file, as
// a backup is (tabfill replaces no other file).
const std::string& old_backup_bytes() {
  static const std::string bytes =
      DbBuilder().field(text_field("Old backup", 0)).note(0, "an old backup").bytes();
  return bytes;
}

// The files of one load: database, input, derived names.
struct Files {
  TempDir dir;
  std::string db = dir.file("book.dat");
  std::string input = dir.file("in.txt");
  std::string bak = dir.file("book.bak");
  std::string fresh = dir.file("book.new");

  Files(const std::string& database, const std::string& text, bool old_backup) {
    write_file(db, database);
    write_file(input, text);
    if (old_backup) write_file(bak, old_backup_bytes());
  }
};

struct Mode {
  const char* name;
  std::vector<std::string> options;
  bool old_backup;
  // Every link() fails with this errno (EPERM as under
  // fs.protected_hardlinks, EXDEV), or links work.
  const char* no_links = "";
};

const Mode kModes[] = {
    {"keep backup", {}, true},
    {"no backup", {"-n"}, true},
    {"append", {"-a"}, false},
    {"keep backup, no links", {}, true, "EPERM"},
    {"no backup, no links", {"-n"}, true, "EXDEV"},
    {"append, no links", {"-a"}, false, "EPERM"},
};

// How a run in mode `m` is made: `fault` injected, calls logged to `log`.
RunOptions mode_run(const Mode& m, Fault fault = {}, const std::string& log = "") {
  fault.no_links = m.no_links;
  RunOptions o;
  if (fault.fail_at != 0 || !fault.no_links.empty() || !log.empty()) o.env = fault_env(fault, log);
  return o;
}

std::vector<std::string> args_for(const Mode& m, const Files& f, bool with_input = true) {
  std::vector<std::string> args = m.options;
  args.push_back(f.db);
  if (with_input) args.push_back(f.input);
  return args;
}

// The database a complete load of `text` leaves, from a run without faults.
std::string expected_result(const Mode& m, const std::string& database, const std::string& text) {
  Files f(database, text, m.old_backup);
  RunResult r = run_program(TABFILL_BIN, args_for(m, f), mode_run(m));
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  return read_file(f.db);
}

// Checks the rule after a run that may have failed. Returns true for a
// complete load.
bool check_outcome(const RunResult& r, const Mode& m, const Files& f, const std::string& database,
                   const std::string& expected) {
  EXPECT_FALSE(r.signaled) << "signal " << r.signal;
  EXPECT_TRUE(file_exists(f.db)) << "database name is empty";
  EXPECT_FALSE(file_exists(f.fresh)) << "the run left its new file: " << r.err;
  if (!file_exists(f.db)) return false;
  const std::string now = read_file(f.db);
  if (r.exit_status == 0) {
    EXPECT_TRUE(now == expected) << "exit 0 but the database is not the loaded result";
    if (m.options.empty()) {
      EXPECT_TRUE(file_exists(f.bak) && read_file(f.bak) == database)
          << "exit 0 without the old database as backup";
    }
    // Anything on standard error is a warning about what failed after the
    // load was complete.
    std::size_t at = 0;
    while (at < r.err.size()) {
      std::size_t end = r.err.find('\n', at);
      EXPECT_NE(r.err.find("warning: ", at), std::string::npos) << r.err;
      at = end == std::string::npos ? r.err.size() : end + 1;
    }
    return true;
  }
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(r.err.rfind("tabfill(", 0) == 0 && r.err.back() == '\n') << r.err;
  EXPECT_TRUE(now == database) << "failed run changed the database: " << r.err;
  if (m.old_backup) {
    EXPECT_TRUE(file_exists(f.bak) && read_file(f.bak) == old_backup_bytes())
        << "failed run changed the old backup: " << r.err;
  } else {
    EXPECT_FALSE(file_exists(f.bak)) << "failed run made a backup: " << r.err;
  }
  return false;
}

TEST(TabfillFaults, AnInjectedFailureAtEveryCall) {
  const std::string database = example_database();
  const std::string text = load_text();
  int injected = 0, completed = 0;
  for (const Mode& m : kModes) {
    SCOPED_TRACE(m.name);
    const std::string expected = expected_result(m, database, text);
    std::vector<std::string> calls;
    {
      Files f(database, text, m.old_backup);
      RunResult r =
          run_program(TABFILL_BIN, args_for(m, f), mode_run(m, {}, f.dir.file("calls.log")));
      ASSERT_EQ(r.exit_status, 0) << r.err;
      ASSERT_EQ(read_file(f.db), expected);
      calls = logged_calls(f.dir.file("calls.log"));
    }
    // Every kind of call a load makes is among them.
    const auto counts = call_counts(calls);
    for (const char* kind : {"open", "write", "fsync", "close", "rename"}) {
      EXPECT_GT(counts.count(kind), 0u) << kind;
    }
    for (const char* error : {"EIO", "ENOSPC", "EACCES"}) {
      for (long n = 1; n <= static_cast<long>(calls.size()); ++n) {
        SCOPED_TRACE(std::string(error) + " at call " + std::to_string(n) + " (" + calls[n - 1] +
                     ")");
        Files f(database, text, m.old_backup);
        Fault fault;
        fault.fail_at = n;
        fault.error = error;
        ++injected;
        completed += check_outcome(run_program(TABFILL_BIN, args_for(m, f), mode_run(m, fault)), m,
                                   f, database, expected);
      }
    }
  }
  std::cout << "[ faults   ] tabfill: " << injected << " failures injected, " << completed
            << " runs still complete, " << injected - completed << " refused cleanly\n";
}

TEST(TabfillFaults, FileSizeLimitAtEverySize) {
  const std::string database = example_database();
  const std::string text = load_text();
  const Mode& m = kModes[0];
  const std::string expected = expected_result(m, database, text);
  int runs = 0;
  for (std::size_t limit = 0; limit <= expected.size(); ++limit) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    Files f(database, text, m.old_backup);
    RunOptions o;
    o.file_size_limit = static_cast<long long>(limit);
    const RunResult r = run_program(TABFILL_BIN, args_for(m, f), o);
    ++runs;
    // Below the size of the new file the load cannot complete.
    EXPECT_EQ(check_outcome(r, m, f, database, expected), limit == expected.size());
  }
  std::cout << "[ faults   ] tabfill: " << runs << " file-size limits\n";
}

TEST(TabfillFaults, KilledJustBeforeEveryCall) {
  const std::string database = example_database();
  const std::string text = load_text();
  int runs = 0, old_kept = 0;
  for (const Mode& m : kModes) {
    SCOPED_TRACE(m.name);
    const std::string expected = expected_result(m, database, text);
    long calls = 0;
    {
      Files f(database, text, m.old_backup);
      run_program(TABFILL_BIN, args_for(m, f), mode_run(m, {}, f.dir.file("calls.log")));
      calls = static_cast<long>(logged_calls(f.dir.file("calls.log")).size());
    }
    for (long n = 1; n <= calls; ++n) {
      SCOPED_TRACE("killed before call " + std::to_string(n));
      Files f(database, text, m.old_backup);
      Fault fault;
      fault.fail_at = n;
      fault.kill = true;
      const RunResult r = run_program(TABFILL_BIN, args_for(m, f), mode_run(m, fault));
      ++runs;
      EXPECT_TRUE(r.signaled && r.signal == SIGKILL);
      const std::string now = read_file(f.db);
      EXPECT_TRUE(now == database || now == expected) << "database name holds neither";
      old_kept += now == database;
      // A later load over what the kill left completes.
      const RunResult again = run_program(TABFILL_BIN, args_for(m, f), mode_run(m));
      EXPECT_EQ(again.exit_status, 0) << again.err;
    }
  }
  std::cout << "[ faults   ] tabfill: " << runs << " kills at calls, " << old_kept
            << " left the old database, " << runs - old_kept << " the new one\n";
}

// A child whose standard input is a pipe the test writes into.
struct Child {
  pid_t pid = -1;
  int in = -1;   // write end of its standard input
  int err = -1;  // read end of its standard error
};

// The child starts with the signals that end a run at their default
// action, whatever the test runner left, except `ignored` (0: none), which
// it starts with ignored, as nohup leaves SIGHUP.
Child start(const std::string& path, const std::vector<std::string>& args, uid_t as_user = 0,
            int ignored = 0) {
  int in[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) std::abort();
  std::vector<std::string> argv_s{path};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    sigset_t ending;
    sigemptyset(&ending);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) {
      ::signal(sig, sig == ignored ? SIG_IGN : SIG_DFL);
      sigaddset(&ending, sig);
    }
    ::sigprocmask(SIG_UNBLOCK, &ending, nullptr);
    ::dup2(in[0], 0);
    ::dup2(err[1], 2);
    if (as_user != 0 && (::setgid(as_user) != 0 || ::setuid(as_user) != 0)) ::_exit(126);
    ::execv(path.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(err[1]);
  return {pid, in[1], err[0]};
}

std::string read_all(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return s;
}

// Writes into a child's standard input until it is all written or the
// child is gone; a child that has ended (a refused run) is no failure of
// the test, so SIGPIPE is ignored meanwhile.
void write_all(int fd, std::string_view s) {
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &old);
  while (!s.empty()) {
    ssize_t n = ::write(fd, s.data(), s.size());
    if (n <= 0) break;  // the child is gone
    s.remove_prefix(static_cast<std::size_t>(n));
  }
  ::sigaction(SIGPIPE, &old, nullptr);
}

void pause_micros(long us) {
  timespec ts{us / 1000000, (us % 1000000) * 1000};
  ::nanosleep(&ts, nullptr);
}

TEST(TabfillFaults, KilledAtRandomMomentsOfASlowLoad) {
  const std::string database = example_database();
  const std::string text = load_text(20);
  const Mode& m = kModes[0];
  const std::string expected = expected_result(m, database, text);
  // The input goes in line by line with a pause after each; the kill comes
  // after a random number of pauses, or that long after the input ended.
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  std::mt19937 random(20261222);
  std::uniform_int_distribution<std::size_t> moment(0, lines.size() + 10);
  const ::sighandler_t old_pipe = ::signal(SIGPIPE, SIG_IGN);
  int runs = 0, old_kept = 0, finished = 0;
  for (int run = 0; run < 200; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    Files f(database, text, m.old_backup);
    Child c = start(TABFILL_BIN, {f.db});
    const std::size_t kill_after = moment(random);
    std::size_t step = 0;
    for (; step < kill_after; ++step) {
      if (step < lines.size()) write_all(c.in, lines[step]);
      if (step + 1 == lines.size()) ::close(std::exchange(c.in, -1));
      pause_micros(300);
    }
    ::kill(c.pid, SIGKILL);
    if (c.in >= 0) ::close(c.in);
    int status = 0;
    ::waitpid(c.pid, &status, 0);
    read_all(c.err);
    ++runs;
    finished += WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const std::string now = read_file(f.db);
    EXPECT_TRUE(now == database || now == expected) << "database name holds neither";
    old_kept += now == database;
  }
  ::signal(SIGPIPE, old_pipe);
  std::cout << "[ faults   ] tabfill: " << runs << " random kills, " << old_kept
            << " left the old database, " << runs - old_kept << " the new one (" << finished
            << " had finished)\n";
}

// SIGINT, SIGTERM or SIGHUP while the load waits for the rest of its input
// (a FIFO, half written): the run removes its new file and ends by that
// signal, leaving the database and the old backup as they were. A signal
// ignored when the run began (nohup) stays ignored: the load goes on.
TEST(TabfillFaults, SignalWhileReadingAFifoLeavesNoNewFile) {
  const std::string database = example_database();
  const std::string text = load_text(20);
  const std::string expected = expected_result(kModes[0], database, text);
  const std::size_t half = text.find('\n', text.size() / 2) + 1;
  const struct {
    const char* name;
    int signal;
    bool ignored;
  } cases[] = {
      {"SIGINT", SIGINT, false},
      {"SIGTERM", SIGTERM, false},
      {"SIGHUP", SIGHUP, false},
      {"SIGHUP ignored from the start", SIGHUP, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Files f(database, text, true);
    const std::string fifo = f.dir.file("in.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Child k = start(TABFILL_BIN, {f.db, fifo}, 0, c.ignored ? c.signal : 0);
    ::close(k.in);
    // Returns once tabfill has opened the other end.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    write_all(writer, text.substr(0, half));
    EXPECT_TRUE(wait_for_input_wait(k.pid, f.fresh));
    ::kill(k.pid, c.signal);
    if (c.ignored) write_all(writer, text.substr(half));
    // The end of the input: a run that the signal did not end completes.
    ::close(writer);
    int status = 0;
    ASSERT_EQ(::waitpid(k.pid, &status, 0), k.pid);
    const std::string err = read_all(k.err);
    if (c.ignored) {
      EXPECT_EQ(err, "");
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      EXPECT_EQ(read_file(f.db), expected);
      EXPECT_EQ(read_file(f.bak), database);
    } else {
      EXPECT_EQ(err, "");
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
      EXPECT_EQ(read_file(f.db), database);
      EXPECT_EQ(read_file(f.bak), old_backup_bytes());
    }
    EXPECT_FALSE(file_exists(f.fresh));
  }
}

// A full disk at the first write of the new file: the message names the
// reason, as those of later writes do, and the run leaves no new file.
// The first write comes when the buffer of the new file fills, while
// copying the database's records or while writing a loaded record.
TEST(TabfillFaults, AFullDiskAtTheFirstWriteNamesItsReason) {
  const std::string big(60000, 'b');
  DbBuilder copied;
  copied.field(text_field("Name", 0));
  for (std::uint16_t i = 0; i < 5; ++i) copied.record(20, i, big);
  std::string lines = "Name\n";
  for (int i = 0; i < 6; ++i) lines += big + "\n";
  const struct {
    const char* name;
    std::string database;
    std::string text;
    std::string message;
  } cases[] = {
      {"copying the database", copied.bytes(), "Name\n",
       "tabfill(0): can't write record: No space left on device\n"},
      // Four records of 60,006 bytes fit in the buffer, the fifth (line 6)
      // does not.
      {"writing a loaded record", DbBuilder().field(text_field("Name", 0)).bytes(), lines,
       "tabfill(6): can't write record: No space left on device\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Files f(c.database, c.text, true);
    Fault fault;
    fault.only = "write";
    fault.fail_at = 1;
    fault.error = "ENOSPC";
    RunOptions o;
    o.env = fault_env(fault);
    const RunResult r = run_program(TABFILL_BIN, {f.db, f.input}, o);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(read_file(f.db), c.database);
    EXPECT_EQ(read_file(f.bak), old_backup_bytes());
    EXPECT_FALSE(file_exists(f.fresh));
  }
}

TEST(TabfillConcurrency, TwoLoadsAtOnceOneRefuses) {
  const std::string database = example_database();
  const std::string text = load_text();
  const Mode& m = kModes[0];
  const std::string expected = expected_result(m, database, text);
  Files f(database, text, false);
  // Both wait for their input with the database open: the one without
  // the lock gives up at once.
  Child a = start(TABFILL_BIN, {f.db});
  Child b = start(TABFILL_BIN, {f.db});
  int status = 0;
  const pid_t first = ::waitpid(-1, &status, 0);
  ASSERT_TRUE(first == a.pid || first == b.pid);
  Child& loser = first == a.pid ? a : b;
  Child& winner = first == a.pid ? b : a;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_EQ(read_all(loser.err), "tabfill(0): database " + f.db + " is in use by another run\n");
  ::close(loser.in);
  write_all(winner.in, text);
  ::close(winner.in);
  ASSERT_EQ(::waitpid(winner.pid, &status, 0), winner.pid);
  EXPECT_EQ(read_all(winner.err), "");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(read_file(f.db), expected);
  EXPECT_EQ(read_file(f.bak), database);
}

TEST(TabfillConcurrency, RacingLoadsLeaveOneCompleteResult) {
  const std::string database = example_database();
  const std::string text = load_text();
  const Mode& m = kModes[1];  // -n: a second load over the first gives the same bytes
  const std::string expected = expected_result(m, database, text);
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    Files f(database, text, false);
    Child c[2] = {start(TABFILL_BIN, {"-n", f.db}), start(TABFILL_BIN, {"-n", f.db})};
    for (Child& k : c) {
      write_all(k.in, text);
      ::close(k.in);
    }
    int ok = 0;
    for (Child& k : c) {
      int status = 0;
      ::waitpid(k.pid, &status, 0);
      const std::string err = read_all(k.err);
      ASSERT_TRUE(WIFEXITED(status)) << err;
      if (WEXITSTATUS(status) == 0) {
        ++ok;
        EXPECT_EQ(err, "");
      } else {
        EXPECT_EQ(err, "tabfill(0): database " + f.db + " is in use by another run\n");
      }
    }
    EXPECT_GE(ok, 1);
    EXPECT_EQ(read_file(f.db), expected);
  }
}

// Databases whose names share the part before the last dot share the
// new file's name: c.2024 and c.2025 both give c.new. A run owns its new
// file, and the second name of its old database until its swap is done,
// so the other refuses instead of removing them, and a run never renames
// a file it did not write.
struct SharedBase {
  TempDir dir;
  const std::string database = example_database();
  const std::string first = dir.file("c.2024");
  const std::string second = dir.file("c.2025");
  const std::string fresh = dir.file("c.new");
  const std::string text_first = load_text();
  const std::string text_second = load_text(3);

  SharedBase() {
    write_file(first, database);
    write_file(second, database);
  }
};

TEST(TabfillConcurrency, ARunOnADatabaseOfTheSameBaseNameRefuses) {
  SharedBase s;
  const Mode& m = kModes[0];
  const std::string expected = expected_result(m, s.database, s.text_first);
  Child a = start(TABFILL_BIN, {s.first});
  // a holds c.new once it exists and waits for its input.
  for (int waited = 0; !file_exists(s.fresh); ++waited) {
    ASSERT_LT(waited, 30000) << "the first run never made " << s.fresh;
    pause_micros(1000);
  }
  write_file(s.dir.file("in.txt"), s.text_second);
  // The load refuses, and so does its check, which takes no file.
  for (const char* check : {"", "--check"}) {
    SCOPED_TRACE(check);
    std::vector<std::string> args = {s.second, s.dir.file("in.txt")};
    if (*check != '\0') args.insert(args.begin(), check);
    const RunResult b = run_program(TABFILL_BIN, args);
    EXPECT_EQ(b.exit_status, 1);
    EXPECT_EQ(b.err, "tabfill(0): " + s.fresh + " is in use by another run\n");
  }
  EXPECT_EQ(read_file(s.second), s.database);
  write_all(a.in, s.text_first);
  ::close(a.in);
  int status = 0;
  ASSERT_EQ(::waitpid(a.pid, &status, 0), a.pid);
  EXPECT_EQ(read_all(a.err), "");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(read_file(s.first), expected);
  EXPECT_EQ(read_file(s.dir.file("c.bak")), s.database);
  EXPECT_EQ(read_file(s.second), s.database);
}

TEST(TabfillConcurrency, RacingLoadsOnDatabasesOfTheSameBaseName) {
  const Mode& m = kModes[0];
  const std::string database = example_database();
  const std::string expected[2] = {expected_result(m, database, load_text()),
                                   expected_result(m, database, load_text(3))};
  int completed = 0, refused = 0;
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    SharedBase s;
    const std::string* texts[2] = {&s.text_first, &s.text_second};
    const std::string* dbs[2] = {&s.first, &s.second};
    Child c[2] = {start(TABFILL_BIN, {s.first}), start(TABFILL_BIN, {s.second})};
    for (int i = 0; i < 2; ++i) {
      write_all(c[i].in, *texts[i]);
      ::close(c[i].in);
    }
    for (int i = 0; i < 2; ++i) {
      int status = 0;
      ::waitpid(c[i].pid, &status, 0);
      const std::string err = read_all(c[i].err);
      ASSERT_TRUE(WIFEXITED(status)) << err;
      const std::string now = read_file(*dbs[i]);
      if (WEXITSTATUS(status) == 0) {
        ++completed;
        EXPECT_EQ(err, "");
        EXPECT_TRUE(now == expected[i]) << "exit 0 with records that are not its own";
      } else {
        ++refused;
        // The other run holds the new file, or is still in its swap.
        EXPECT_TRUE(err == "tabfill(0): " + s.fresh + " is in use by another run\n" ||
                    err == "tabfill(0): " + s.dir.file("c.bak.tmp") + " is in use by another run\n")
            << err;
        EXPECT_TRUE(now == database) << "refused run changed its database";
      }
    }
  }
  EXPECT_GE(completed, 20);
  std::cout << "[ faults   ] tabfill: 20 racing pairs on a shared base name, " << completed
            << " loads complete, " << refused << " refused\n";
}

// Files tabfill may not read or write. As root every permission is
// granted, so the runs are made as an unprivileged user then.
const char kCannotRunAsNobody[] =
    "the user nobody cannot run a copy of tabfill in the temporary directory (is it private?)";

TEST(TabfillAccess, UnreadableAndUnwritableFilesAreRefused) {
  const ReachableProgram tabfill(TABFILL_BIN);
  if (::geteuid() == 0 && !can_run_as(RunAs{}, tabfill.path())) GTEST_SKIP() << kCannotRunAsNobody;
  const uid_t nobody = ::geteuid() == 0 ? 65534 : 0;
  const std::string database = example_database();
  const std::string text = load_text();
  struct Case {
    const char* name;
    void (*setup)(const Files&);
    std::string (*message)(const Files&);  // after "tabfill(0): "
  } cases[] = {
      {"read-only directory", [](const Files& f) { ::chmod(f.dir.path().c_str(), 0555); },
       [](const Files& f) { return "can't create .new file: " + f.fresh + ": Permission denied"; }},
      {"unreadable database", [](const Files& f) { ::chmod(f.db.c_str(), 0); },
       [](const Files& f) { return "can't read database: " + f.db + ": Permission denied"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Files f(database, text, true);
    ::chmod(f.dir.path().c_str(), 0755);
    ::chmod(f.input.c_str(), 0644);
    c.setup(f);
    Child k = start(tabfill.path(), {f.db, f.input}, nobody);
    ::close(k.in);
    int status = 0;
    ::waitpid(k.pid, &status, 0);
    EXPECT_EQ(read_all(k.err), "tabfill(0): " + c.message(f) + "\n");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    ::chmod(f.dir.path().c_str(), 0755);
    ::chmod(f.db.c_str(), 0644);
    EXPECT_EQ(read_file(f.db), database);
    EXPECT_EQ(read_file(f.bak), old_backup_bytes());
    EXPECT_FALSE(file_exists(f.fresh));
  }
  // A database that is not a regular file: nothing is created or removed,
  // and a FIFO without a writer does not block the run.
  struct Kind {
    const char* name;
    int (*make)(const char* path);
    std::string reason;
  } kinds[] = {
      {"directory", [](const char* p) { return ::mkdir(p, 0755); }, "Is a directory"},
      {"FIFO", [](const char* p) { return ::mkfifo(p, 0644); }, "not a regular file"},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    TempDir dir;
    const std::string db = dir.file("book.dat");
    ASSERT_EQ(k.make(db.c_str()), 0);
    write_file(dir.file("in.txt"), text);
    write_file(dir.file("book.bak"), old_backup_bytes());
    const RunResult r = run_program(TABFILL_BIN, {db, dir.file("in.txt")});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "tabfill(0): can't read database: " + db + ": " + k.reason + "\n");
    EXPECT_EQ(read_file(dir.file("book.bak")), old_backup_bytes());
    EXPECT_FALSE(file_exists(dir.file("book.new")));
  }
}

// A directory the user may write and search but not read cannot be opened
// to sync it: the load completes with a warning, as where the file system
// cannot sync directories.
TEST(TabfillAccess, DirectoryThatCannotBeReadIsNotSynced) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as a user whom reading is denied";
  const ReachableProgram tabfill(TABFILL_BIN);
  if (!can_run_as(RunAs{}, tabfill.path())) GTEST_SKIP() << kCannotRunAsNobody;
  const std::string database = example_database();
  const std::string text = load_text();
  const Mode& m = kModes[0];
  const std::string expected = expected_result(m, database, text);
  Files f(database, text, true);
  for (const std::string& p : {f.db, f.input, f.bak, f.dir.path()}) {
    ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(::chmod(f.dir.path().c_str(), 0300), 0);
  RunOptions o;
  o.as_user = RunAs{};
  const RunResult r = run_program(tabfill.path(), args_for(m, f), o);
  ::chmod(f.dir.path().c_str(), 0700);
  EXPECT_EQ(r.err,
            "tabfill(6): warning: can't sync directory " + f.dir.path() + ": Permission denied\n");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(read_file(f.db), expected);
  EXPECT_EQ(read_file(f.bak), database);
}

// The group of a database is kept by a user of that group; where it
// cannot be kept and the group bits grant more than those for others, the
// load is refused rather than hand the records to the user's own group,
// and the check, which makes no file, refuses it alike.
TEST(TabfillAccess, GroupIsKeptOrTheLoadRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of a group and a user in it";
  const ReachableProgram tabfill(TABFILL_BIN);
  if (!can_run_as(RunAs{}, tabfill.path())) GTEST_SKIP() << kCannotRunAsNobody;
  constexpr gid_t kGroup = 4242;
  const RunAs member{65534, 65534, {kGroup}};
  const RunAs outsider{65534, 65534, {}};
  const std::string database = example_database();
  const std::string text = load_text();
  const std::string expected = expected_result(kModes[0], database, text);
  struct Case {
    const char* name;
    RunAs user;
    mode_t dir_mode, db_mode;
    std::string message;  // after "tabfill(0): "; empty: the load completes
    gid_t result_group;
  } cases[] = {
      {"a member of the group", member, 0770, 0640, "", kGroup},
      {"not a member, the group may write", outsider, 0777, 0664,
       "can't keep the group 4242 of %: Operation not permitted", 0},
      {"not a member, the group has what others have", outsider, 0777, 0644, "", 65534},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Files f(database, text, true);
    ASSERT_EQ(::chown(f.dir.path().c_str(), 0, kGroup), 0);
    ASSERT_EQ(::chmod(f.dir.path().c_str(), c.dir_mode), 0);
    ASSERT_EQ(::chown(f.db.c_str(), 0, kGroup), 0);
    ASSERT_EQ(::chmod(f.db.c_str(), c.db_mode), 0);
    RunOptions o;
    o.as_user = c.user;
    std::string message;
    if (!c.message.empty()) {
      message = "tabfill(0): " + c.message;
      message.replace(message.find('%'), 1, f.db);
    }
    const RunResult checked = run_program(tabfill.path(), {"--check", f.db, f.input}, o);
    EXPECT_EQ(checked.err, message.empty()
                               ? "tabfill(6): 3 records would be loaded, 0 lines refused\n"
                               : message + "\n");
    EXPECT_EQ(checked.exit_status, message.empty() ? 0 : 1);
    const RunResult r = run_program(tabfill.path(), {f.db, f.input}, o);
    struct stat st;
    ASSERT_EQ(::stat(f.db.c_str(), &st), 0);
    if (message.empty()) {
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.exit_status, 0);
      EXPECT_EQ(read_file(f.db), expected);
      EXPECT_EQ(st.st_gid, c.result_group);
      EXPECT_EQ(st.st_mode & 07777, c.db_mode);
      // The backup, a copy where the user may not link a file of root's.
      ASSERT_EQ(::stat(f.bak.c_str(), &st), 0);
      EXPECT_EQ(st.st_gid, c.result_group);
      EXPECT_EQ(read_file(f.bak), database);
    } else {
      EXPECT_EQ(r.err, message + "\n");
      EXPECT_EQ(r.exit_status, 1);
      EXPECT_EQ(read_file(f.db), database);
      EXPECT_EQ(st.st_gid, kGroup);
      EXPECT_EQ(read_file(f.bak), old_backup_bytes());
      EXPECT_FALSE(file_exists(f.fresh));
    }
  }
}

// In a sticky directory (as /tmp) a user may remove or rename over only
// files of their own (or of the directory's owner). A load that would have
// to replace another user's database or backup, or remove another user's
// file of an earlier run, is refused before it makes a file, with the
// message of the step the kernel would refuse, and its check alike.
TEST(TabfillAccess, StickyDirectoryRefusesWhatTheSwapCouldNotDo) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of two users";
  const ReachableProgram tabfill(TABFILL_BIN);
  if (!can_run_as(RunAs{}, tabfill.path())) GTEST_SKIP() << kCannotRunAsNobody;
  const std::string database = example_database();
  const std::string text = load_text();
  const std::string expected = expected_result(kModes[0], database, text);
  struct Case {
    const char* name;
    std::string roots;    // the file of root's; every other file is the user's
    std::string refused;  // with "@" for the directory; empty: the load completes
  } cases[] = {
      {"root's database", "book.dat", "can't rename @/book.new to @/book.dat"},
      {"root's backup", "book.bak", "can't rename @/book.bak.tmp to @/book.bak"},
      {"root's second name of an earlier run", "book.bak.tmp", "can't remove @/book.bak.tmp"},
      {"root's new file of an earlier run", "book.new", "can't remove @/book.new"},
      {"the user's own files", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Files f(database, text, true);
    auto in_dir = [&](std::string s) {
      for (std::size_t at; (at = s.find('@')) != std::string::npos;) {
        s.replace(at, 1, f.dir.path());
      }
      return s;
    };
    for (const char* earlier : {"book.bak.tmp", "book.new"}) {
      if (c.roots == earlier) write_file(f.dir.file(earlier), database);
    }
    for (const std::string name : {"book.dat", "book.bak", "book.bak.tmp", "book.new", "in.txt"}) {
      const std::string path = f.dir.file(name);
      if (!file_exists(path)) continue;
      const uid_t owner = name == c.roots ? 0 : 65534;
      ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
      // Root's database may be read and written by the user.
      ASSERT_EQ(::chmod(path.c_str(), owner == 0 && name == "book.dat" ? 0666 : 0644), 0);
    }
    ASSERT_EQ(::chmod(f.dir.path().c_str(), 01777), 0);
    RunOptions o;
    o.as_user = RunAs{};
    std::vector<std::string> args = {f.db, f.input};
    const std::string refused =
        c.refused.empty()
            ? ""
            : "tabfill(0): " + in_dir(c.refused) + ": Operation not permitted (" + f.dir.path() +
                  " is a sticky directory and " + f.dir.file(c.roots) + " is another user's)\n";
    args.insert(args.begin(), "--check");
    const RunResult checked = run_program(tabfill.path(), args, o);
    EXPECT_EQ(checked.err, refused.empty()
                               ? "tabfill(6): 3 records would be loaded, 0 lines refused\n"
                               : refused);
    args.erase(args.begin());
    const std::string new_before =
        file_exists(f.fresh) ? read_file(f.fresh) : std::string("(none)");
    const RunResult r = run_program(tabfill.path(), args, o);
    EXPECT_EQ(r.err, refused);
    if (refused.empty()) {
      EXPECT_EQ(r.exit_status, 0);
      EXPECT_EQ(read_file(f.db), expected);
      EXPECT_EQ(read_file(f.bak), database);
      EXPECT_FALSE(file_exists(f.fresh));
      continue;
    }
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(read_file(f.db), database);
    EXPECT_EQ(read_file(f.bak), old_backup_bytes());
    EXPECT_EQ(file_exists(f.fresh) ? read_file(f.fresh) : std::string("(none)"), new_before);
  }
}

// The access ACL as the kernel stores it: a version, then entries of tag,
// permission bits and id, sorted by tag and id.
std::string acl_bytes(const std::vector<std::array<std::uint32_t, 3>>& entries) {
  auto le = [](std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  std::string out;
  le(out, 2, 4);
  for (const auto& [tag, perm, id] : entries) {
    le(out, tag, 2);
    le(out, perm, 2);
    le(out, id, 4);
  }
  return out;
}
constexpr std::uint32_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10,
                        kOther = 0x20, kNoId = 0xFFFFFFFF;

// The ACL of a file, or "" for none.
std::string acl_of(const std::string& path, const char* which = "system.posix_acl_access") {
  char buf[1024];
  const ssize_t n = ::getxattr(path.c_str(), which, buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// An ACL entry that keeps one user out is copied, so that user stays out;
// one that cannot be copied stops the load; a file without ACL gets none,
// whatever the directory would give it.
TEST(TabfillAccess, AclIsCopiedOrTheLoadRefused) {
  const std::string database = example_database();
  const std::string text = load_text();
  const std::string expected = expected_result(kModes[0], database, text);
  // Readable by everyone but the user nobody.
  const std::string keeps_nobody_out = acl_bytes({{kUserObj, 6, kNoId},
                                                  {kUser, 0, 65534},
                                                  {kGroupObj, 4, kNoId},
                                                  {kMask, 4, kNoId},
                                                  {kOther, 4, kNoId}});
  {
    Files probe(database, text, false);
    if (::setxattr(probe.db.c_str(), "system.posix_acl_access", keeps_nobody_out.data(),
                   keeps_nobody_out.size(), 0) != 0) {
      GTEST_SKIP() << "the file system of " << probe.dir.path() << " holds no ACLs";
    }
  }
  {
    SCOPED_TRACE("copied");
    Files f(database, text, true);
    ASSERT_EQ(::setxattr(f.db.c_str(), "system.posix_acl_access", keeps_nobody_out.data(),
                         keeps_nobody_out.size(), 0),
              0);
    const RunResult r = run_program(TABFILL_BIN, {f.db, f.input});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(read_file(f.db), expected);
    EXPECT_EQ(acl_of(f.db), keeps_nobody_out);
    const ReachableProgram tabspill(TABSPILL_BIN);
    if (::geteuid() == 0 && can_run_as(RunAs{}, tabspill.path())) {
      ::chmod(f.dir.path().c_str(), 0755);
      RunOptions o;
      o.as_user = RunAs{};
      const RunResult dump = run_program(tabspill.path(), {f.db}, o);
      EXPECT_EQ(dump.err, "tabspill: can't open database: " + f.db + ": Permission denied\n");
    }
  }
  {
    SCOPED_TRACE("cannot be copied");
    Files f(database, text, true);
    ASSERT_EQ(::setxattr(f.db.c_str(), "system.posix_acl_access", keeps_nobody_out.data(),
                         keeps_nobody_out.size(), 0),
              0);
    Fault fault;
    fault.only = "xattr";
    fault.fail_at = 1;
    fault.error = std::to_string(EOPNOTSUPP);
    RunOptions o;
    o.env = fault_env(fault);
    const RunResult r = run_program(TABFILL_BIN, {f.db, f.input}, o);
    EXPECT_EQ(r.err, "tabfill(0): can't copy the ACL of " + f.db + " to " + f.fresh +
                         ": Operation not supported\n");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(read_file(f.db), database);
    EXPECT_EQ(read_file(f.bak), old_backup_bytes());
  }
  {
    SCOPED_TRACE("none, in a directory whose default ACL lets nobody in");
    Files f(database, text, true);
    ASSERT_EQ(::chmod(f.db.c_str(), 0640), 0);
    const std::string lets_nobody_in = acl_bytes({{kUserObj, 7, kNoId},
                                                  {kUser, 7, 65534},
                                                  {kGroupObj, 5, kNoId},
                                                  {kMask, 7, kNoId},
                                                  {kOther, 5, kNoId}});
    ASSERT_EQ(::setxattr(f.dir.path().c_str(), "system.posix_acl_default", lets_nobody_in.data(),
                         lets_nobody_in.size(), 0),
              0);
    const RunResult r = run_program(TABFILL_BIN, {f.db, f.input});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(read_file(f.db), expected);
    EXPECT_EQ(acl_of(f.db), "");
  }
}

}  // namespace
}  // namespace tab::testsupport
