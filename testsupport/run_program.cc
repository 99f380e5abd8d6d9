/*
 * Runs a program as a child process, feeds its standard input and collects its output and exit
 * state, with helpers for temporary directories, other users and waiting on a process.
 * run_program() prepares arguments and environment, forks, applies the options in the child and
 * then serves all the pipes from one poll loop before reaping the child. Setup failures in the
 * child show up as exit status 126 or 127, which the program itself could also return.
 */
#include "testsupport/run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "format/error.h"

extern char** environ;

namespace tab::testsupport {

namespace {

void set_nonblocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

}  // namespace

RunResult run_program_on(const std::string& path, const std::vector<std::string>& args,
                         std::string input) {
  RunOptions options;
  options.stdin_data = std::move(input);
  return run_program(path, args, options);
}

RunResult run_program(const std::string& path, const std::vector<std::string>& args,
                      const RunOptions& options) {
  // Close-on-exec keeps the pipe ends out of the new program, while the dup2 copies on 0, 1 and 2
  // survive. If the child kept the write end of its own input, it would never see end of file.
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0 ||
      ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw Error(with_system_error("pipe", errno));
  }
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
  for (const auto& e : options.env) env_strings.push_back(e);
  // Pointers are taken only once the strings are complete, since growing the vector could move
  // them. All of this happens before the fork, which keeps allocation out of the child.
  std::vector<char*> envp;
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_strings{path};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_strings) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid < 0) throw Error(with_system_error("fork", errno));
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    ::dup2(in_pipe[0], 0);
    if (!options.stdout_path.empty()) {
      int fd = ::open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) ::_exit(127);
      ::dup2(fd, 1);
      ::close(fd);
    } else if (options.stdout_closed_pipe) {
      // With the read end closed, writing to standard output raises SIGPIPE, whose default action
      // was restored above.
      int p[2];
      if (::pipe(p) != 0) ::_exit(127);
      ::close(p[0]);
      ::dup2(p[1], 1);
      ::close(p[1]);
    } else {
      ::dup2(out_pipe[1], 1);
    }
    ::dup2(err_pipe[1], 2);
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(127);
    if (options.file_size_limit >= 0) {
      ::signal(SIGXFSZ, SIG_DFL);
      struct rlimit rl {
        static_cast<rlim_t>(options.file_size_limit), static_cast<rlim_t>(options.file_size_limit)
      };
      ::setrlimit(RLIMIT_FSIZE, &rl);
    }
    if (options.address_space_limit >= 0) {
      const auto limit = static_cast<rlim_t>(options.address_space_limit);
      struct rlimit rl {
        limit, limit
      };
      ::setrlimit(RLIMIT_AS, &rl);
    }
    // The user is changed last: after setuid() to an ordinary user the process could no longer set
    // its groups.
    if (const auto& u = options.as_user) {
      if (::setgroups(u->groups.size(), u->groups.data()) != 0 || ::setgid(u->gid) != 0 ||
          ::setuid(u->uid) != 0) {
        ::_exit(126);
      }
    }
    // Comes after the redirections, so descriptors 0, 1 and 2 can be closed too.
    for (int fd : options.closed) ::close(fd);
    ::execve(path.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // A blocking write of a large input could stall while the child is itself stuck on a full output
  // pipe, leaving both waiting forever.
  set_nonblocking(in_pipe[1]);

  RunResult result;
  std::size_t fed = 0;
  int in_fd = in_pipe[1];
  // Closing at once gives the child end of file right away.
  if (options.stdin_data.empty()) {
    ::close(in_fd);
    in_fd = -1;
  }
  int out_fd = out_pipe[0], err_fd = err_pipe[0];
  // Ignore SIGPIPE while feeding a child that may stop reading.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &old);
  // Runs until both outputs reach end of file, not until the child exits, so a descendant that
  // still holds one open prolongs it.
  while (out_fd >= 0 || err_fd >= 0) {
    pollfd fds[3];
    int n = 0;
    if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
    if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
    if (::poll(fds, static_cast<nfds_t>(n), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in_fd) {
        ssize_t w =
            ::write(in_fd, options.stdin_data.data() + fed, options.stdin_data.size() - fed);
        if (w > 0) fed += static_cast<std::size_t>(w);
        // A child that stopped reading is no failure: the rest of the input counts as fed. EAGAIN
        // and EINTR just wait for the next round.
        if (w < 0 && errno != EAGAIN && errno != EINTR) fed = options.stdin_data.size();
        if (fed == options.stdin_data.size()) {
          ::close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      char buf[65536];
      ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
      std::string& dest = fds[i].fd == out_fd ? result.out : result.err;
      if (r > 0) {
        dest.append(buf, static_cast<std::size_t>(r));
      } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
        ::close(fds[i].fd);
        (fds[i].fd == out_fd ? out_fd : err_fd) = -1;
      }
    }
  }
  if (in_fd >= 0) ::close(in_fd);
  ::sigaction(SIGPIPE, &old, nullptr);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    result.signaled = true;
    result.signal = WTERMSIG(status);
  } else {
    result.exit_status = WEXITSTATUS(status);
  }
  return result;
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "tabtest.XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) throw Error(with_system_error("mkdtemp", errno));
  path_ = tmpl;
}

// The error_code overloads keep cleanup failures from throwing out of a destructor.
TempDir::~TempDir() {
  std::error_code ec;
  // Make read-only test directories removable again.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

// Switching users needs root. The trial run also shows whether that user can reach and execute the
// file, as a failed switch or exec exits with 126 or 127.
bool can_run_as(const RunAs& user, const std::string& path) {
  if (::geteuid() != 0) return false;
  RunOptions o;
  o.as_user = user;
  const RunResult r = run_program(path, {"--version"}, o);
  return !r.signaled && r.exit_status == 0;
}

// mkdtemp() creates a directory that only its owner can enter, so directory and copy are opened to
// read and execute for everyone. path_ is built from dir_, which must therefore be declared first.
ReachableProgram::ReachableProgram(const std::string& path)
    : path_(dir_.file(std::filesystem::path(path).filename().string())) {
  namespace fs = std::filesystem;
  fs::copy_file(path, path_);
  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
  fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
}

// lstat() does not follow links, so a dangling symbolic link counts as existing.
bool file_exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

namespace {

// The state letter of /proc/<pid>/stat ('S' sleeping, 'Z' ended, ...), or
// 0 where it cannot be read.
char process_state(pid_t pid) {
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[512];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return 0;
  // "<pid> (<name>) <state> ...": the name may hold anything but ends at
  // the last ')'.
  const std::string stat(buf, static_cast<std::size_t>(n));
  const std::size_t close = stat.rfind(')');
  // Skips the parenthesis and the space after it: "7 (a) b) S 1" gives 'S'.
  return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : 0;
}

}  // namespace

bool wait_for_input_wait(pid_t pid, const std::string& file) {
  // Adds up to at least five minutes before giving up.
  constexpr int kPolls = 300000;  // a millisecond each
  for (int i = 0; i < kPolls; ++i) {
    const char state = process_state(pid);
    if (state == 'Z' || state == 'X') return false;
    // State 0 is accepted so that, where /proc cannot be read, the file's existence alone decides.
    // A sleeping process may be waiting for something other than input.
    if (file_exists(file) && (state == 'S' || state == 0)) return true;
    const timespec pause{0, 1000000};
    ::nanosleep(&pause, nullptr);
  }
  return false;
}

}  // namespace tab::testsupport
