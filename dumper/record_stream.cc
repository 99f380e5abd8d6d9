#include "dumper/record_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "format/error.h"

namespace tab {

namespace {
constexpr std::size_t kReadBlock = 256 * 1024;
constexpr const char* kReadError = "tabspill: read error";
}  // namespace

std::size_t FdFile::read_at(std::uint64_t offset, char* buf, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(fd_, buf + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) throw Error(kReadError);
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return done;
}

std::size_t MemoryFile::read_at(std::uint64_t offset, char* buf, std::size_t n) {
  if (offset >= bytes_.size()) return 0;
  std::size_t k = std::min<std::uint64_t>(n, bytes_.size() - offset);
  std::memcpy(buf, bytes_.data() + offset, k);
  return k;
}

std::uint64_t FdFile::size_hint() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

namespace {

// A block, or less for a file known to be smaller (it grows on demand).
std::size_t read_buffer_size(const ByteFile& file) {
  std::uint64_t hint = file.size_hint();
  if (hint == 0 || hint >= kReadBlock) return kReadBlock;
  return std::max<std::size_t>(4096, static_cast<std::size_t>(hint));
}

}  // namespace

BufferedReader::BufferedReader(ByteFile& file)
    : file_(file), buffer_(read_buffer_size(file), '\0') {}

std::string_view BufferedReader::read(std::uint64_t offset, std::size_t n) {
  if (offset < start_ || offset + n > start_ + filled_) {
    if (n > buffer_.size()) buffer_.resize(n);
    start_ = offset;
    filled_ = file_.read_at(offset, buffer_.data(), buffer_.size());
  }
  std::size_t at = static_cast<std::size_t>(offset - start_);
  if (at > filled_) return {};
  return std::string_view(buffer_.data() + at, std::min(n, filled_ - at));
}

bool RecordStream::next() {
  std::string_view h = reader_.read(next_, kRecordHeaderSize);
  if (h.size() < kRecordHeaderSize) {
    // A complete stream ends with the last byte of its last record.
    bool cut = !h.empty() || (next_ > start_ && reader_.read(next_ - 1, 1).empty());
    if (cut) damage_ = kReadError;
    return false;
  }
  header_ = decode_record_header(h);
  if (header_.type == kTypeIndex) return false;
  offset_ = next_;
  if (header_.length < kRecordHeaderSize) {
    damage_ = "tabspill: bad record length " + std::to_string(header_.length) + " at offset " +
              std::to_string(offset_);
    return false;
  }
  next_ = offset_ + header_.length;
  return true;
}

std::string_view RecordStream::body() {
  std::string_view b = reader_.read(body_offset(), header_.body_length());
  if (b.size() < header_.body_length()) throw Error(kReadError);
  return b;
}

}  // namespace tab
