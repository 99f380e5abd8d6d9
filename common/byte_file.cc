/*
 * Reads with pread, which takes its own offset and leaves the descriptor's position alone.
 */
#include "common/byte_file.h"

#include <unistd.h>

#include <cerrno>

#include "common/fd.h"

namespace tab {

long FdFile::read_at(std::uint64_t offset, char* buf, std::size_t n, int& error) {
  std::size_t done = 0;
  // One pread may return less than asked. An error discards the count already read.
  while (done < n) {
    ssize_t r = ::pread(fd_, buf + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      error = errno;
      return -1;
    }
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return static_cast<long>(done);
}

std::uint64_t FdFile::size_hint() const {
  return regular_file_size(fd_);
}

}  // namespace tab
