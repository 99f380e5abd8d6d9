/*
 * Passes buffered text to a file descriptor and throws when the write fails.
 */
#include "dumper/output.h"

#include "common/fd.h"
#include "dumper/messages.h"

namespace tab {

void FdOutput::deliver(std::string_view bytes) {
  if (int e = write_all(fd_, bytes); e != 0) {
    dumper_fail_errno("can't write to " + name_, e);
  }
}

}  // namespace tab
