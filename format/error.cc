#include "format/error.h"

#include <cstring>

namespace tab {

std::string with_system_error(const std::string& what, int errno_value) {
  return what + ": " + std::strerror(errno_value);
}

}  // namespace tab
