// Buffered output of the programs: the dump, help texts and warnings. Text
// collects in a buffer of 128 KiB and leaves in writes of that size; every
// write is checked, so a run is never reported as complete when its text did
// not all reach the output.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tab {

class Output {
 public:
  Output() : buffer_(new char[kBufferSize]) {}
  virtual ~Output() = default;

  // The common case, a piece that fits, is a copy and nothing else.
  void write(std::string_view s) {
    if (s.size() <= kBufferSize - used_) {
      std::copy_n(s.data(), s.size(), buffer_.get() + used_);
      used_ += s.size();
    } else {
      write_through(s);
    }
  }
  // Room for writing up to n bytes (n at most kMaxRoom) in place in the
  // buffer; commit(m) then keeps the first m of them.
  char* room(std::size_t n) {
    if (kBufferSize - used_ < n) flush();
    return buffer_.get() + used_;
  }
  void commit(std::size_t n) { used_ += n; }
  void put(char c) {
    if (used_ == kBufferSize) flush();
    buffer_[used_++] = c;
  }
  // Hands the buffered text on; throws tab::Error when that fails.
  void flush() {
    if (used_ == 0) return;
    deliver(std::string_view(buffer_.get(), used_));
    used_ = 0;
  }

  static constexpr std::size_t kMaxRoom = 128 * 1024;

 protected:
  virtual void deliver(std::string_view bytes) = 0;

 private:
  static constexpr std::size_t kBufferSize = kMaxRoom;

  // Fills the buffer, hands it on, and goes on with the rest.
  void write_through(std::string_view s) {
    while (!s.empty()) {
      if (used_ == kBufferSize) flush();
      std::size_t n = std::min(s.size(), kBufferSize - used_);
      std::copy_n(s.data(), n, buffer_.get() + used_);
      used_ += n;
      s.remove_prefix(n);
    }
  }

  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

// Writes to a file descriptor it does not own. A failed write throws
// tab::Error with "<failure>: <system error>", `failure` being the
// program's whole message, e.g. "tabspill: can't write to standard output".
class FdOutput : public Output {
 public:
  FdOutput(int fd, std::string failure) : fd_(fd), failure_(std::move(failure)) {}

 protected:
  void deliver(std::string_view bytes) override;

 private:
  int fd_;
  std::string failure_;
};

// Takes text and drops it: where the warnings of a quiet run go.
class DiscardedOutput : public Output {
 protected:
  void deliver(std::string_view /*bytes*/) override {}
};

}  // namespace tab
