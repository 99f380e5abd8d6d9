// A load ended by SIGINT, SIGTERM or SIGHUP leaves no new file: the
// handler of these signals removes the new file this run created and
// holds, if the name still names it, then ends the run by the same signal
// at its default action, so that the shell sees the signal's status.
//
// Why the handler removes the file itself instead of setting a flag for
// the load to act on: the load spends its waits blocked in read(2) on a
// terminal, pipe or FIFO, and a signal that comes just after the flag was
// last looked at and before the read begins would leave it blocked until
// more input came. The handler never returns, so no read is cut short or
// restarted, and it calls only what a handler may (lstat, fstat, unlink,
// sigaction, sigprocmask, raise).
#pragma once

#include <signal.h>

#include <string>

namespace tab {

// Sets the handler of the three signals, except of those that were ignored
// when the run began (nohup, a background job), which stay ignored. Until
// a new file is recorded the handler only ends the run by the signal, as
// the default action would.
void install_interrupt_cleanup();

// Records `name`, created by this run and open and locked on `fd`, as the
// file the handler removes. Only in a process that installed the cleanup,
// and only the first call: tabfill makes one new file a run. Called with
// the signals held (InterruptsHeld), so that no signal comes between the
// making of the file and this.
void remove_on_interrupt(const std::string& name, int fd);

// Holds the three signals back while it lives; one that comes meanwhile
// is handled when it goes.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  sigset_t before_;
};

// Holds the three signals back for the rest of the run: once the swap has
// begun it is not cut short, and the run ends as the swap ends; a signal
// that came meanwhile goes with the process.
void hold_interrupts_to_the_end();

}  // namespace tab
