/*
 * Closes descriptors and carries whole buffers through system calls that may take only part of
 * them; failures come back as errno values or are passed over, never thrown.
 */
#include "common/fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tab {

void Fd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int Fd::close() {
  if (fd_ < 0) return 0;
  int r = ::close(fd_);
  // Given up even when closing failed, so that the destructor does not close a number that may by
  // then belong to another file.
  fd_ = -1;
  return r == 0 ? 0 : errno;
}

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

int pwrite_all(int fd, std::string_view bytes, std::uint64_t offset) {
  while (!bytes.empty()) {
    ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
    // Keeps the offset in step with the front of bytes: after 3 of 10 bytes written at 100, the
    // other 7 go to 103.
    offset += static_cast<std::uint64_t>(n);
  }
  return 0;
}

void widen_pipe(int fd, int bytes) {
  // F_GETPIPE_SZ fails on anything but a pipe.
  const int capacity = ::fcntl(fd, F_GETPIPE_SZ);
  if (capacity < 0 || capacity >= bytes) return;
  (void)::fcntl(fd, F_SETPIPE_SZ, bytes);
}

std::uint64_t regular_file_size(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace tab
