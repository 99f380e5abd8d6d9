// The floors of the benchmark: small programs that make the system calls
// of a dump or a load, in the same sizes and order, with no work of their
// own between them, so that bench/run.sh can measure each program against
// what its I/O alone costs, started the same way. What they share: the
// block size, the share of the output due as the input is read, the
// checked reads and writes, and the frame of their mains.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/fd.h"

namespace tab::bench {

// The dump's read window and output block.
constexpr std::size_t kFloorBlock = 256 * 1024;

// Output paced to the input: after each piece of input read, the bytes of
// output that are due so that `total` of them have been written when all
// `input` bytes are read.
class OutputPace {
 public:
  OutputPace(std::uint64_t input, std::uint64_t total) : input_(input), total_(total) {}
  // The bytes newly due after `n` more input bytes.
  std::uint64_t due_after(std::size_t n);
  // The bytes not yet due once the input is all read.
  std::uint64_t rest() const { return total_ - given_; }

 private:
  std::uint64_t input_;
  std::uint64_t total_;
  std::uint64_t read_ = 0;
  std::uint64_t given_ = 0;
};

// Whole blocks of output written straight from a buffer of kFloorBlock
// bytes, as they fall due; finish() writes the rest, the last write short.
class BlockWrites {
 public:
  explicit BlockWrites(int fd) : fd_(fd) {}
  void add(std::uint64_t due, const char* block);
  void finish(const char* block);

 private:
  int fd_;
  std::uint64_t pending_ = 0;
};

// Reads up to n bytes with read(2); fewer only at the end. Throws tab::Error.
std::size_t read_block(int fd, char* buf, std::size_t n);
// Reads up to n bytes at offset with pread(2). Throws tab::Error.
std::size_t read_block_at(int fd, std::uint64_t offset, char* buf, std::size_t n);
// Writes all of `bytes`. Throws tab::Error.
void write_bytes(int fd, std::string_view bytes);
// Opens a file to read. Throws tab::Error.
Fd open_input(const std::string& path);
// The size of the regular file at path. Throws tab::Error.
std::uint64_t file_size(const std::string& path);
// A count of bytes given on the command line. Throws tab::Error.
std::uint64_t parse_bytes(const std::string& arg);

// The main of a floor: checks that `args` has `count` arguments (else
// prints `usage`), runs `body` on them and prints the tab::Error that ends
// it as "<program>: <message>". Returns the exit status.
int run_floor(int argc, char** argv, std::size_t count, const char* usage,
              const std::function<void(const std::vector<std::string>&)>& body);

}  // namespace tab::bench
