/*
 * Copies bytes out of memory, each read limited by the caller's buffer and the bytes left, with 0
 * marking the end.
 */
#include "testsupport/memory_io.h"

#include <algorithm>
#include <cstring>

namespace tab {

long StringSource::read_some(char* buf, std::size_t cap, int& error) {
  std::size_t n = std::min({cap, piece_, data_.size() - pos_});
  // The remaining data is delivered first; the error then repeats on later reads.
  if (n == 0 && fail_ != 0) {
    error = fail_;
    return -1;
  }
  std::memcpy(buf, data_.data() + pos_, n);
  pos_ += n;
  return static_cast<long>(n);
}

long MemoryFile::read_at(std::uint64_t offset, char* buf, std::size_t n, int&) {
  if (offset >= bytes_.size()) return 0;
  std::size_t k = std::min<std::uint64_t>(n, bytes_.size() - offset);
  std::memcpy(buf, bytes_.data() + offset, k);
  return static_cast<long>(k);
}

}  // namespace tab
