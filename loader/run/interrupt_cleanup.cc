#include "loader/run/interrupt_cleanup.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cstring>

#include "loader/files/derived_files.h"

namespace tab {

namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

// The one state of the program outside the flow of its run, because a
// signal handler can reach nothing else. Each is written once, with the
// signals held, and then only read, by the handler.
bool cleanup_installed = false;
// The new file: its name, and a descriptor of it kept open to the end of
// the process, so that its inode cannot be given to another file whose
// name the handler then took for ours. -1 until a file is recorded.
char new_file_name[PATH_MAX];
volatile sig_atomic_t new_file_fd = -1;

sigset_t interrupt_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kInterrupts) sigaddset(&set, s);
  return set;
}

extern "C" void end_by_signal(int signal) {
  if (new_file_fd >= 0) remove_held_file(new_file_name, new_file_fd);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  sigset_t own;
  sigemptyset(&own);
  sigaddset(&own, signal);
  sigprocmask(SIG_UNBLOCK, &own, nullptr);
  raise(signal);
  _exit(128 + signal);  // not reached: the default action ends the process
}

}  // namespace

void install_interrupt_cleanup() {
  struct sigaction action {};
  action.sa_handler = end_by_signal;
  // One signal at a time: a second waits while the first removes the file.
  action.sa_mask = interrupt_set();
  for (int s : kInterrupts) {
    struct sigaction before {};
    if (sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
  cleanup_installed = true;
}

void remove_on_interrupt(const std::string& name, int fd) {
  if (!cleanup_installed || new_file_fd >= 0 || name.size() >= sizeof new_file_name) return;
  const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (kept < 0) return;
  std::memcpy(new_file_name, name.c_str(), name.size() + 1);
  new_file_fd = kept;
}

InterruptsHeld::InterruptsHeld() {
  const sigset_t set = interrupt_set();
  sigprocmask(SIG_BLOCK, &set, &before_);
}

InterruptsHeld::~InterruptsHeld() {
  sigprocmask(SIG_SETMASK, &before_, nullptr);
}

void hold_interrupts_to_the_end() {
  const sigset_t set = interrupt_set();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace tab
