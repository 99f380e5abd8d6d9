#include "dumper/output.h"

#include <unistd.h>

#include <cerrno>

#include "format/error.h"

namespace tab {

void FdOutput::deliver(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int e = n < 0 ? errno : EIO;
      throw Error(with_system_error("tabspill: can't write to " + name_, e));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace tab
