/*
 * Builds the text behind Error: the lines are joined first and zero bytes spelled out afterwards,
 * while the separate lines are kept as they came.
 */
#include "format/error.h"

#include <cstring>

namespace tab {

std::string without_zero_bytes(const std::string& message) {
  if (message.find('\0') == std::string::npos) return message;
  std::string kept;
  for (char c : message) {
    if (c == '\0') {
      // Appends four visible characters, a backslash and three zeros: a 3-byte message with one
      // zero byte grows to 6.
      kept += "\\000";
    } else {
      kept.push_back(c);
    }
  }
  return kept;
}

namespace {

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text.push_back('\n');
    text += lines[i];
  }
  return text;
}

}  // namespace

Error::Error(const std::vector<std::string>& lines)
    : std::runtime_error(without_zero_bytes(joined(lines))), lines_(lines) {}

std::string with_system_error(const std::string& what, int errno_value) {
  return what + ": " + std::strerror(errno_value);
}

}  // namespace tab
