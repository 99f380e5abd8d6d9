#include "common/byte_source.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/fd.h"

namespace tab {

long FdSource::read_some(char* buf, std::size_t cap, int& error) {
  for (;;) {
    ssize_t n = ::read(fd_, buf, cap);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    error = errno;
    return -1;
  }
}

std::size_t FdSource::size_hint() const {
  return static_cast<std::size_t>(regular_file_size(fd_));
}

std::size_t InputBuffer::buffer_size(const ByteSource& source, std::size_t size) {
  // Room for the whole input, the byte kept for unget() and the read that
  // finds the end; never below a block, so a source that grows still reads
  // in large pieces.
  constexpr std::size_t kMinimum = 4096;
  std::size_t hint = source.size_hint();
  if (hint == 0) return size;
  return std::min(size, std::max(kMinimum, hint + 2));
}

int InputBuffer::refill_and_get() {
  if (at_end_) return kEnd;
  if (buf_.empty()) buf_.resize(buffer_size(source_, size_));
  // Keep the last byte so that unget() works across a refill.
  if (end_ > 0) {
    buf_[0] = buf_[end_ - 1];
    pos_ = end_ = 1;
  }
  long n = source_.read_some(buf_.data() + end_, buf_.size() - end_, error_);
  if (n <= 0) {
    at_end_ = true;
    return kEnd;
  }
  end_ += static_cast<std::size_t>(n);
  return static_cast<unsigned char>(buf_[pos_++]);
}

std::size_t InputBuffer::read(char* out, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    if (pos_ == end_) {
      int c = refill_and_get();
      if (c == kEnd) break;
      out[done++] = static_cast<char>(c);
      continue;
    }
    std::size_t k = std::min(n - done, end_ - pos_);
    std::memcpy(out + done, buf_.data() + pos_, k);
    pos_ += k;
    done += k;
  }
  return done;
}

std::size_t InputBuffer::discard(std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    if (pos_ == end_) {
      if (refill_and_get() == kEnd) break;
      ++done;
      continue;
    }
    std::size_t k = std::min(n - done, end_ - pos_);
    pos_ += k;
    done += k;
  }
  return done;
}

}  // namespace tab
