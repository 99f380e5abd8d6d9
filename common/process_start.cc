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
  const int other_direction = fd == 0 ? O_WRONLY : O_RDONLY;
  const int got = ::open("/dev/null", other_direction);
  if (got >= 0 && got != fd) ::close(got);
}

}  // namespace

void prepare_process() {
  for (int fd = 0; fd <= 2; ++fd) reserve(fd);
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace tab
