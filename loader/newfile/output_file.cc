#include "loader/newfile/output_file.h"

#include <unistd.h>

#include <cerrno>

#include "format/error.h"

namespace tab {

void OutputFile::attach(Fd fd, std::string name) {
  fd_ = std::move(fd);
  name_ = std::move(name);
  buffer_.clear();
  buffer_.reserve(kBufferSize);
  written_ = 0;
}

int OutputFile::flush_buffer() {
  if (buffer_.empty()) return 0;
  int e = write_all(fd_.get(), buffer_);
  if (e != 0) return e;
  // Counting the bytes and clearing the buffer go together, so position() is the same before and
  // after a flush.
  written_ += buffer_.size();
  buffer_.clear();
  return 0;
}

void OutputFile::write(std::string_view bytes, std::string_view what) {
  // The buffer is written out only when full: every write but the last is
  // of kBufferSize bytes, at a multiple of it in the file, whole pages.
  while (buffer_.size() + bytes.size() >= kBufferSize) {
    const std::size_t room = kBufferSize - buffer_.size();
    buffer_.append(bytes.substr(0, room));
    bytes.remove_prefix(room);
    flush(what);
  }
  buffer_.append(bytes);
}

void OutputFile::flush(std::string_view what) {
  if (int e = flush_buffer(); e != 0) throw Error(with_system_error(std::string(what), e));
}

void OutputFile::sync_and_close() {
  flush("can't write " + name_);
  if (::fsync(fd_.get()) != 0) throw Error(with_system_error("can't sync " + name_, errno));
  if (int e = fd_.close(); e != 0) throw Error(with_system_error("can't close " + name_, e));
}

}  // namespace tab
