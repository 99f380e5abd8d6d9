// Times whole commands without a shell in between:
//
//   bench_runner [--runs N] [--warmup N]
//       --cmd NAME [--stdout FILE] [--pipe-to READER] PROGRAM ARG...
//           [--then [--stdout FILE] [--pipe-to READER] PROGRAM ARG...]...
//       [--cmd NAME ...]...
//
// Each command is one or more steps, each a program started directly with
// posix_spawn (the search path is used for a bare name), standard input
// from /dev/null, standard output to FILE (truncated before the clock
// starts) or /dev/null, standard error inherited. With --pipe-to the
// program's standard output is a new pipe instead, drained by READER (a
// program without arguments, e.g. cat), whose standard output is FILE or
// /dev/null. A step's time runs from just before the first spawn to the
// return of the last wait4; a run of a command is the sum of its steps'
// times, so that the runner's own work between steps counts for neither
// side. The commands take turns run by run, each round
// starting with the next command, so that a passing load on a shared
// machine falls on all of them alike.
//
// Prints one line per command after the runs:
//   NAME FASTEST_MS MEDIAN_MS PEAK_KIB
// where PEAK_KIB is the largest maximum resident set size of any of its
// steps (from wait4). Exits 1 with a message when a step cannot be started
// or does not exit with status 0.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/fd.h"
#include "format/error.h"

extern char** environ;

namespace {

struct Step {
  std::string stdout_path;  // empty: /dev/null
  std::string reader;       // empty: no pipe
  std::vector<std::string> argv;
};

struct Command {
  std::string name;
  std::vector<Step> steps;
  std::vector<double> run_ms;
  long peak_kib = 0;
};

struct Plan {
  int runs = 10;
  int warmup = 1;
  std::vector<Command> commands;
};

int parse_count(const std::string& option, const char* value) {
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(value, &end, 10);
  if (errno != 0 || *end != '\0' || n < 0 || n > 1000000)
    throw tab::Error(option + " takes a count, not '" + value + "'");
  return static_cast<int>(n);
}

Plan parse_plan(int argc, char** argv) {
  Plan plan;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--runs" || a == "--warmup") && i + 1 < argc) {
      (a == "--runs" ? plan.runs : plan.warmup) = parse_count(a, argv[++i]);
    } else {
      break;
    }
  }
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--cmd" && i + 1 < argc) {
      plan.commands.push_back({argv[++i], {Step{}}, {}, 0});
    } else if (plan.commands.empty()) {
      throw tab::Error("expected --cmd NAME, not '" + a + "'");
    } else if (a == "--then") {
      plan.commands.back().steps.push_back(Step{});
    } else if (a == "--stdout" && i + 1 < argc && plan.commands.back().steps.back().argv.empty()) {
      plan.commands.back().steps.back().stdout_path = argv[++i];
    } else if (a == "--pipe-to" && i + 1 < argc && plan.commands.back().steps.back().argv.empty()) {
      plan.commands.back().steps.back().reader = argv[++i];
    } else {
      plan.commands.back().steps.back().argv.push_back(a);
    }
  }
  if (plan.commands.empty() || plan.runs == 0) throw tab::Error("nothing to run");
  for (const Command& c : plan.commands) {
    for (const Step& s : c.steps) {
      if (s.argv.empty()) throw tab::Error("a step of " + c.name + " has no program");
    }
  }
  return plan;
}

// Starts `argv` with standard input and output on the given descriptors.
pid_t spawn(const std::string& command, const std::vector<std::string>& argv, int in, int out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    throw tab::Error(tab::with_system_error(command + ": can't start " + argv[0], spawned));
  return pid;
}

// Waits for `pid` to exit with status 0; its peak resident size goes into
// `peak_kib` when larger.
void wait_for(const std::string& command, const std::string& program, pid_t pid, long& peak_kib) {
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) throw tab::Error(tab::with_system_error(command + ": wait4", errno));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw tab::Error(command + ": " + program + " failed (status " + std::to_string(status) + ")");
  peak_kib = std::max(peak_kib, usage.ru_maxrss);
}

// Runs one step and returns its wall time in milliseconds; its peak
// resident size (the program's, not the reader's) goes into `peak_kib`
// when larger.
double run_step(const std::string& command, const Step& step, long& peak_kib) {
  const std::string out_path = step.stdout_path.empty() ? "/dev/null" : step.stdout_path;
  const int flags = step.stdout_path.empty() ? O_WRONLY : O_WRONLY | O_CREAT | O_TRUNC;
  const tab::Fd out(::open(out_path.c_str(), flags | O_CLOEXEC, 0644));
  if (!out.valid())
    throw tab::Error(tab::with_system_error(command + ": can't open " + out_path, errno));
  const tab::Fd in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (!in.valid())
    throw tab::Error(tab::with_system_error(command + ": can't open /dev/null", errno));
  int ends[2] = {-1, -1};
  if (!step.reader.empty() && ::pipe2(ends, O_CLOEXEC) != 0)
    throw tab::Error(tab::with_system_error(command + ": pipe", errno));
  tab::Fd pipe_read(ends[0]);
  tab::Fd pipe_write(ends[1]);

  const auto start = std::chrono::steady_clock::now();
  pid_t reader = 0;
  if (!step.reader.empty()) {
    reader = spawn(command, {step.reader}, pipe_read.get(), out.get());
    pipe_read.reset();
  }
  const pid_t pid = spawn(command, step.argv, in.get(), reader ? pipe_write.get() : out.get());
  pipe_write.reset();  // the reader sees the end of its input when the program exits
  long reader_peak = 0;
  wait_for(command, step.argv[0], pid, peak_kib);
  if (reader) wait_for(command, step.reader, reader, reader_peak);
  const auto stop = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(stop - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void run_plan(Plan& plan) {
  const std::size_t n = plan.commands.size();
  for (int round = 0; round < plan.warmup + plan.runs; ++round) {
    for (std::size_t k = 0; k < n; ++k) {
      Command& c = plan.commands[(round + k) % n];
      double ms = 0;
      for (const Step& s : c.steps) ms += run_step(c.name, s, c.peak_kib);
      if (round >= plan.warmup) c.run_ms.push_back(ms);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Plan plan = parse_plan(argc, argv);
    run_plan(plan);
    for (const Command& c : plan.commands) {
      std::printf("%s %.3f %.3f %ld\n", c.name.c_str(),
                  *std::min_element(c.run_ms.begin(), c.run_ms.end()), median(c.run_ms),
                  c.peak_kib);
    }
  } catch (const tab::Error& e) {
    std::fprintf(stderr, "bench_runner: %s\n", e.what());
    return 1;
  }
  return 0;
}
