#include "common/output.h"

#include "common/fd.h"
#include "format/error.h"

namespace tab {

void FdOutput::deliver(std::string_view bytes) {
  if (int e = write_all(fd_, bytes); e != 0) throw Error(with_system_error(failure_, e));
}

}  // namespace tab
