// Files read by position: a file descriptor, or a test's bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tab {

class ByteFile {
 public:
  virtual ~ByteFile() = default;
  // Reads up to n bytes at offset into buf: the count (fewer only at the end
  // of the file), or -1 after a read error with the errno value in `error`.
  virtual long read_at(std::uint64_t offset, char* buf, std::size_t n, int& error) = 0;
  // The size of the file when it is known, else 0. Only sizes buffers.
  virtual std::uint64_t size_hint() const { return 0; }
};

// Reads a file descriptor it does not own.
class FdFile : public ByteFile {
 public:
  explicit FdFile(int fd) : fd_(fd) {}
  long read_at(std::uint64_t offset, char* buf, std::size_t n, int& error) override;
  std::uint64_t size_hint() const override;

 private:
  int fd_;
};

}  // namespace tab
