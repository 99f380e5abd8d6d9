// The one error type of the project. It carries the exact text of the
// message that main prints on standard error (without the final line end)
// before it exits with status 1.
#pragma once

#include <stdexcept>
#include <string>

namespace tab {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// "<what>: <system description of errno_value>"
std::string with_system_error(const std::string& what, int errno_value);

}  // namespace tab
