// Runs a built program as a child process, for end-to-end tests: feeds its
// standard input, captures standard output and error, reports how it ended.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace tab::testsupport {

// A user to run a program as (the test must run as root to switch).
struct RunAs {
  uid_t uid = 65534;
  gid_t gid = 65534;
  std::vector<gid_t> groups = {};  // supplementary groups
};

struct RunOptions {
  std::string stdin_data;
  // When set, standard output goes to this file (e.g. "/dev/full") instead
  // of being captured.
  std::string stdout_path;
  // When true, standard output is a pipe whose read end is closed before
  // the program starts.
  bool stdout_closed_pipe = false;
  // Working directory of the child; empty keeps the current one.
  std::string cwd;
  // Extra environment entries ("NAME=value"), added to the current ones.
  std::vector<std::string> env;
  // Applied in the child before exec: a file-size limit in bytes (-1: none).
  // SIGXFSZ keeps its default action, as in a shell.
  long long file_size_limit = -1;
  // Applied in the child before exec: an address-space limit in bytes (-1:
  // none), so that allocations fail.
  long long address_space_limit = -1;
  // Standard descriptors (0, 1, 2) closed before exec, as by `<&-`; a
  // closed one captures nothing.
  std::vector<int> closed = {};
  // Switches to this user before exec; a switch that fails exits 126.
  std::optional<RunAs> as_user = std::nullopt;
};

struct RunResult {
  std::string out;
  std::string err;
  int exit_status = -1;  // valid when !signaled
  bool signaled = false;
  int signal = 0;
};

RunResult run_program(const std::string& path, const std::vector<std::string>& args,
                      const RunOptions& options = {});
// run_program with `input` on standard input.
RunResult run_program_on(const std::string& path, const std::vector<std::string>& args,
                         std::string input);

// A fresh temporary directory, removed with its contents on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

bool file_exists(const std::string& path);

// Waits until `file` exists and the process `pid` sleeps, as a run blocked
// in a read of its input does. False when the process ends first, or when
// neither has happened after minutes, which only a hung run takes (no
// timed assertion). Where /proc does not tell the state of a process, the
// file alone is waited for.
bool wait_for_input_wait(pid_t pid, const std::string& file);

// Whether `user` can run the program at `path` (it cannot when the build
// lies under a directory private to root); false when not run as root.
bool can_run_as(const RunAs& user, const std::string& path);

// A copy of a built program in a fresh directory that every user may
// enter and read, for runs as another user: the build tree may lie under
// a directory that user cannot enter (a home directory of mode 0700).
class ReachableProgram {
 public:
  explicit ReachableProgram(const std::string& path);
  const std::string& path() const { return path_; }

 private:
  TempDir dir_;
  std::string path_;
};

}  // namespace tab::testsupport
