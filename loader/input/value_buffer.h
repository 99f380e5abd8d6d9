// The bytes of the value being read, up to a limit, in one buffer taken
// once per reader. The buffer has room past the limit, so that a short run
// is copied as one block of kBlock bytes whatever its length.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace tab {

class ValueBuffer {
 public:
  static constexpr std::size_t kBlock = 16;

  // Keeps at most `limit` bytes; a value longer than that is cut short.
  explicit ValueBuffer(std::size_t limit) : limit_(limit), bytes_(new char[limit + kBlock]) {}

  void clear() {
    size_ = 0;
    cut_short_ = false;
  }
  void add(char c) {
    if (size_ < limit_) {
      bytes_[size_++] = c;
    } else {
      cut_short_ = true;
    }
  }
  // Appends the n bytes at `from`; `readable` bytes from `from` on may be
  // read (n or more).
  void append(const char* from, std::size_t n, std::size_t readable) {
    const std::size_t room = limit_ - size_;
    const std::size_t k = n < room ? n : room;
    if (k <= kBlock && readable >= kBlock) {
      std::memcpy(bytes_.get() + size_, from, kBlock);
    } else {
      std::memcpy(bytes_.get() + size_, from, k);
    }
    size_ += k;
    if (n > room) cut_short_ = true;
  }
  // Keeps the first n bytes, no longer cut short.
  void keep_first(std::size_t n) {
    size_ = n;
    cut_short_ = false;
  }

  std::string_view bytes() const { return {bytes_.get(), size_}; }
  bool cut_short() const { return cut_short_; }

 private:
  std::size_t limit_;
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  bool cut_short_ = false;
};

}  // namespace tab
