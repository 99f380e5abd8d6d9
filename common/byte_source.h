// Where input bytes come from (a file descriptor, or a test's string) and
// the one large buffer they are read through, with a push-back of one byte.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace tab {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `cap` bytes into `buf`: the count, 0 at end of input, or -1
  // after a read error with the errno value in `error`.
  virtual long read_some(char* buf, std::size_t cap, int& error) = 0;
  // How many bytes the source holds, when that is known in advance (a
  // regular file, a string); 0 when it is not. Only sizes buffers.
  virtual std::size_t size_hint() const { return 0; }
};

// Reads a file descriptor it does not own.
class FdSource : public ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  long read_some(char* buf, std::size_t cap, int& error) override;
  std::size_t size_hint() const override;

 private:
  int fd_;
};

class InputBuffer {
 public:
  static constexpr int kEnd = -1;
  // Large enough that reads are few, small enough to stay in the cache
  // between the kernel's copy into it and the scan of it (a 1 MiB buffer
  // made a whole load slower).
  static constexpr std::size_t kDefaultSize = std::size_t{1} << 18;

  // The buffer holds `size` bytes, or less for a source known to be smaller.
  explicit InputBuffer(ByteSource& source, std::size_t size = kDefaultSize)
      : source_(source), size_(size) {}

  // The next byte (0 to 255), or kEnd at end of input or after a read
  // error; error() tells them apart.
  int get() {
    if (pos_ < end_) return static_cast<unsigned char>(buf_[pos_++]);
    return refill_and_get();
  }
  // Pushes back the byte that the last get() returned (not kEnd).
  void unget() { --pos_; }
  // The bytes buffered after the current position, for fast scans.
  std::string_view buffered() const {
    return pos_ < end_ ? std::string_view(buf_.data() + pos_, end_ - pos_) : std::string_view();
  }
  void skip(std::size_t n) { pos_ += n; }

  // Reads exactly n bytes into out unless the input ends first; returns the
  // count read.
  std::size_t read(char* out, std::size_t n);
  // Moves past n bytes, across refills, unless the input ends first;
  // returns the count passed.
  std::size_t discard(std::size_t n);

  int error() const { return error_; }

 private:
  static std::size_t buffer_size(const ByteSource& source, std::size_t size);
  int refill_and_get();

  ByteSource& source_;
  std::size_t size_;
  std::vector<char> buf_;  // made at the first read
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool at_end_ = false;
  int error_ = 0;
};

}  // namespace tab
