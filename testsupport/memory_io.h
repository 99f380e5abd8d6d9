// Bytes in memory in place of the files and descriptors the programs read
// and write, for tests, fuzzing and benchmarks: an input stream that can be
// cut into pieces and made to fail, a file read by position, and an output
// that collects its text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/byte_file.h"
#include "common/byte_source.h"
#include "common/output.h"

namespace tab {

// Hands out a string at most `piece` bytes per read, so tests can cut the
// input at every point.
class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string data, std::size_t piece = std::string::npos)
      : data_(std::move(data)), piece_(piece) {}
  long read_some(char* buf, std::size_t cap, int& error) override;
  std::size_t size_hint() const override { return data_.size(); }
  // Makes the read after the data is used up fail with this errno value.
  void fail_at_end(int error) { fail_ = error; }

 private:
  std::string data_;
  std::size_t piece_;
  std::size_t pos_ = 0;
  int fail_ = 0;
};

// Reads bytes it does not own.
class MemoryFile : public ByteFile {
 public:
  explicit MemoryFile(std::string_view bytes) : bytes_(bytes) {}
  long read_at(std::uint64_t offset, char* buf, std::size_t n, int& error) override;
  std::uint64_t size_hint() const override { return bytes_.size(); }

 private:
  std::string_view bytes_;
};

// Collects everything written in memory.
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
