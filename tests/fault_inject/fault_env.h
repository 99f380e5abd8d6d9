// Running a program under test with the fault injection library
// (fault_inject.cc) preloaded: the environment entries for one run, and
// reading back the call log of a counting run.
#pragma once

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/db_builder.h"
#include "testsupport/run_program.h"

namespace tab::testsupport {

struct Fault {
  long fail_at = 0;           // the call to fail, from 1; 0 fails none
  std::string error = "EIO";  // EIO, ENOSPC or EACCES
  std::string only;           // TABFAULT_ONLY, empty for every call
  bool kill = false;          // SIGKILL just before the call instead
  std::string no_links;       // TABFAULT_NO_LINKS: every link() fails with it
};

inline std::string fault_library() {
  return TABFAULT_LIB;
}

// Environment entries for a run with the library preloaded; with a log
// path the run also writes its call log there.
inline std::vector<std::string> fault_env(const Fault& fault, const std::string& log = "") {
  // A sanitized program refuses to start with a library ahead of its
  // runtime unless told that this is fine. The variable is read when the
  // child starts, so it is set here, before run_program copies the
  // environment (an added entry would not override an inherited one).
  static const bool asan_told = [] {
    const char* old = std::getenv("ASAN_OPTIONS");
    std::string v = old ? std::string(old) + ":" : std::string();
    ::setenv("ASAN_OPTIONS", (v + "verify_asan_link_order=0").c_str(), 1);
    return true;
  }();
  (void)asan_told;
  std::vector<std::string> env = {"LD_PRELOAD=" + fault_library(),
                                  "TABFAULT_FAIL=" + std::to_string(fault.fail_at),
                                  "TABFAULT_ERRNO=" + fault.error};
  if (!fault.only.empty()) env.push_back("TABFAULT_ONLY=" + fault.only);
  if (fault.kill) env.push_back("TABFAULT_ACTION=kill");
  if (!fault.no_links.empty()) env.push_back("TABFAULT_NO_LINKS=" + fault.no_links);
  if (!log.empty()) env.push_back("TABFAULT_LOG=" + log);
  return env;
}

// The calls of a log, in order: "open", "write", ...
inline std::vector<std::string> logged_calls(const std::string& log) {
  std::vector<std::string> calls;
  std::istringstream in(file_exists(log) ? read_file(log) : std::string());
  long n;
  std::string call;
  while (in >> n >> call) {
    calls.push_back(call);
    std::string rest;
    std::getline(in, rest);
  }
  return calls;
}

// The byte counts of the writes to descriptor `fd` in a log, in order.
inline std::vector<std::size_t> logged_writes(const std::string& log, int fd) {
  std::vector<std::size_t> sizes;
  std::istringstream in(file_exists(log) ? read_file(log) : std::string());
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    long n;
    std::string call;
    int written_fd;
    std::size_t bytes;
    if (fields >> n >> call >> written_fd >> bytes && call == "write" && written_fd == fd)
      sizes.push_back(bytes);
  }
  return sizes;
}

// How many calls of each kind a log holds.
inline std::map<std::string, int> call_counts(const std::vector<std::string>& calls) {
  std::map<std::string, int> counts;
  for (const auto& c : calls) ++counts[c];
  return counts;
}

}  // namespace tab::testsupport
