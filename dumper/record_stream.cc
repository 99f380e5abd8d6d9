/*
 * Refills the single buffer behind all record reads and settles how a walk over the stream ends.
 * Control comes here when the inline paths of the header find their bytes outside the buffer, or a
 * boundary that frames no record. A file cut between or inside records is noted in damage_, which
 * makes later steps return false, while a failed read or a short body throws at once.
 */
#include "dumper/record_stream.h"

#include <algorithm>

#include "dumper/messages.h"

namespace tab {

namespace {
constexpr std::size_t kReadBlock = 256 * 1024;
constexpr std::string_view kReadError = "read error";
}  // namespace

std::size_t read_database(ByteFile& file, std::uint64_t offset, char* buf, std::size_t n) {
  int error = 0;
  long got = file.read_at(offset, buf, n, error);
  if (got < 0) database_fail(kReadError, file.name());
  return static_cast<std::size_t>(got);
}

namespace {

// A block, or less for a file known to be smaller (it grows on demand).
std::size_t read_buffer_size(const ByteFile& file) {
  std::uint64_t hint = file.size_hint();
  // A hint of 0 gets the full block; a hint of 100 gets 4096 bytes, one of 10000 exactly 10000.
  if (hint == 0 || hint >= kReadBlock) return kReadBlock;
  return std::max<std::size_t>(4096, static_cast<std::size_t>(hint));
}

}  // namespace

BufferedReader::BufferedReader(ByteFile& file)
    : file_(file), buffer_(read_buffer_size(file), '\0') {}

std::string_view BufferedReader::read(std::uint64_t offset, std::size_t n) {
  // A request only partly in the window moves the window to start at its offset and fills the
  // whole buffer, so the records that follow need no further read.
  if (offset < start_ || offset + n > start_ + filled_) {
    if (n > buffer_.size()) buffer_.resize(n);
    start_ = offset;
    filled_ = read_database(file_, offset, buffer_.data(), buffer_.size());
  }
  std::size_t at = static_cast<std::size_t>(offset - start_);
  if (at > filled_) return {};
  return std::string_view(buffer_.data() + at, std::min(n, filled_ - at));
}

bool RecordStream::reaches(std::uint64_t end) {
  // Probes the last byte before `end`, so `end` must be above 0; the probe may refill the buffer
  // and invalidate a body view.
  return !reader_.read(end - 1, 1).empty();
}

bool RecordStream::whole() {
  if (reaches(next_)) return true;
  damage_ = database_message(kReadError, reader_.file().name());
  return false;
}

bool RecordStream::next_boundary() {
  if (!damage_.empty()) return false;
  const Frame frame = frame_record(reader_.read(next_, kRecordHeaderSize));
  if (frame.boundary == Boundary::kEndOfFile || frame.boundary == Boundary::kCutHeader) {
    // A complete stream ends with the last byte of its last record (the
    // file then ends at next_), and not before its index table.
    bool cut = frame.boundary == Boundary::kCutHeader ||
               (next_ > kDatabaseHeaderSize && !reaches(next_)) ||
               cut_before_index(database_header_, next_);
    if (cut) damage_ = database_message(kReadError, reader_.file().name());
    return false;
  }
  header_ = frame.header;
  if (frame.boundary == Boundary::kIndex) return false;
  offset_ = next_;
  if (frame.boundary == Boundary::kLengthBelowHeader) {
    damage_ = database_message("bad record length " + std::to_string(header_.length) +
                                   " at offset " + std::to_string(offset_),
                               reader_.file().name());
    return false;
  }
  // Not checked against the file size here: a record at 1000 of length 20 sets next_ to 1020, and
  // a later call probes byte 1019.
  next_ = offset_ + header_.length;
  return true;
}

std::string_view RecordStream::read_body() {
  std::string_view b = reader_.read(body_offset(), header_.body_length());
  if (b.size() < header_.body_length()) database_fail(kReadError, reader_.file().name());
  return b;
}

}  // namespace tab
