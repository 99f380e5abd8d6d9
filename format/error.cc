#include "format/error.h"

#include <cstring>

namespace tab {

std::string without_zero_bytes(const std::string& message) {
  if (message.find('\0') == std::string::npos) return message;
  std::string kept;
  for (char c : message) {
    if (c == '\0') {
      kept += "\\000";
    } else {
      kept.push_back(c);
    }
  }
  return kept;
}

std::string with_system_error(const std::string& what, int errno_value) {
  return what + ": " + std::strerror(errno_value);
}

}  // namespace tab
