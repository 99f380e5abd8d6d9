// Runs a built program as a child process, for end-to-end tests: feeds its
// standard input, captures standard output and error, reports how it ended.
#pragma once

#include <string>
#include <vector>

namespace tab::testing {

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
  long long file_size_limit = -1;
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

}  // namespace tab::testing
