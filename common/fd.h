// File descriptors owned by RAII and the checked writes of whole buffers.
#pragma once

#include <cstdint>
#include <string_view>

namespace tab {

// Owns one file descriptor and closes it on destruction; close() instead
// reports what closing it returned.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = o.fd_;
      o.fd_ = -1;
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset();
  // Closes the descriptor and reports the result (0 or an errno value).
  int close();

 private:
  int fd_ = -1;
};

// Writes all of `bytes`, retrying after EINTR; returns 0 or the errno value
// of the failure (EIO when a write makes no progress).
int write_all(int fd, std::string_view bytes);
int pwrite_all(int fd, std::string_view bytes, std::uint64_t offset);

// When `fd` is a pipe that holds fewer than `bytes`, asks the kernel to make
// it hold that many (F_SETPIPE_SZ); a pipe that holds more is left as it
// is. Only speed depends on it: anything but a pipe, and a refusal (a
// user's limit on the memory of pipes), leave the descriptor as it was.
void widen_pipe(int fd, int bytes);

// The size of the regular file open on `fd`; 0 for anything else (a pipe, a
// terminal, an empty file) or when fstat fails. Only sizes buffers.
std::uint64_t regular_file_size(int fd);

}  // namespace tab
