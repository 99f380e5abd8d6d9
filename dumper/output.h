// Buffered output of the dumper. Text collects in a large buffer and leaves
// in big writes; every write is checked, so a dump is never reported as
// complete when its text did not all reach the output.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tab {

class Output {
 public:
  virtual ~Output() = default;

  void write(std::string_view s) {
    buffer_.append(s);
    if (buffer_.size() >= kFlushAt) flush();
  }
  void put(char c) {
    buffer_.push_back(c);
    if (buffer_.size() >= kFlushAt) flush();
  }
  // Hands the buffered text on; throws tab::Error when that fails.
  void flush() {
    if (buffer_.empty()) return;
    deliver(buffer_);
    buffer_.clear();
  }

 protected:
  virtual void deliver(std::string_view bytes) = 0;

 private:
  static constexpr std::size_t kFlushAt = 128 * 1024;
  std::string buffer_;
};

// Writes to a file descriptor. `name` goes into the failure message:
// "tabspill: can't write to <name>: <system error>".
class FdOutput : public Output {
 public:
  FdOutput(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

 protected:
  void deliver(std::string_view bytes) override;

 private:
  int fd_;
  std::string name_;
};

// Collects everything in memory, for tests and fuzzing.
class StringOutput : public Output {
 public:
  const std::string& text() {
    flush();
    return text_;
  }

 protected:
  void deliver(std::string_view bytes) override { text_.append(bytes); }

 private:
  std::string text_;
};

}  // namespace tab
