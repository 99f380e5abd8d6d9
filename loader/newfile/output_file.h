// The buffered output file that tabfill writes its new database through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/fd.h"

namespace tab {

// Output through one large buffer. position() counts every byte handed in,
// written or still buffered. Each write names the message used when the
// flush it causes fails. Failures throw tab::Error with what failed, for
// the caller to give its line (at_line).
class OutputFile {
 public:
  // As the input buffer: writes are few and the buffer stays in the cache.
  static constexpr std::size_t kBufferSize = std::size_t{1} << 18;

  OutputFile() = default;
  void attach(Fd fd, std::string name);

  std::uint64_t position() const { return written_ + buffer_.size(); }
  const std::string& name() const { return name_; }
  int fd() const { return fd_.get(); }

  // Buffers the bytes, writing the buffer out each time it fills; a failed
  // write throws "<what>: <system error>".
  void write(std::string_view bytes, std::string_view what);
  // Writes out the buffer; a failure throws "<what>: <system error>".
  void flush(std::string_view what);
  // fsync and close; failures throw messages naming the file.
  void sync_and_close();

 private:
  int flush_buffer();

  Fd fd_;
  std::string name_;
  std::string buffer_;
  std::uint64_t written_ = 0;
};

}  // namespace tab
