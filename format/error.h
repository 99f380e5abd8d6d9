// The one error type of the project. It carries the exact text of the
// message that main prints on standard error (without the final line end)
// before it exits with status 1.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace tab {

// `message` with every zero byte written as \000, the form the printed
// message line gives every other control byte.
std::string without_zero_bytes(const std::string& message);

class Error : public std::runtime_error {
 public:
  // what() is a C string, which a zero byte of a name or value taken into
  // the message would end: such bytes are kept as \000.
  explicit Error(const std::string& message) : std::runtime_error(without_zero_bytes(message)) {}
  // A message of several lines, as the usage message is: what() holds them
  // joined by line ends.
  explicit Error(const std::vector<std::string>& lines);

  // The lines of a message made of several, as given, each printed as a
  // line of its own; empty for a message of one line, where a line end
  // taken into it from a name is a byte like any other.
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

// "<what>: <system description of errno_value>"
std::string with_system_error(const std::string& what, int errno_value);

}  // namespace tab
