#include "common/process_start.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace tab {

namespace {

bool is_closed(int fd) {
  return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF;
}

// open() returns the lowest free descriptor; the ones below `fd` are open
// by now, so /dev/null lands on `fd`. Where /dev/null cannot be opened the
// descriptor stays closed: nothing better is at hand.
void reserve(int fd) {
  if (!is_closed(fd)) return;
  // Standard error writable: its messages vanish, and a failed write of a
  // warning does not end a run that would succeed.
  const int flags = fd == 1 ? O_RDONLY : O_WRONLY;
  const int got = ::open("/dev/null", flags);
  if (got >= 0 && got != fd) ::close(got);
}

}  // namespace

void prepare_process() {
  for (int fd = 0; fd <= 2; ++fd) reserve(fd);
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace tab
