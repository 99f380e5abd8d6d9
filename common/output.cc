/*
 * Connects the buffer of Output to a file descriptor: each delivered piece is written whole, or
 * the system's error becomes an exception.
 */
#include "common/output.h"

#include "common/fd.h"
#include "format/error.h"

namespace tab {

FdOutput::FdOutput(int fd, std::string failure, PipeCapacity pipe)
    : fd_(fd), failure_(std::move(failure)) {
  if (pipe == PipeCapacity::kWidened) widen_pipe(fd_, kWidePipe);
}

void FdOutput::deliver(std::string_view bytes) {
  if (int e = write_all(fd_, bytes); e != 0) throw Error(with_system_error(failure_, e));
}

}  // namespace tab
