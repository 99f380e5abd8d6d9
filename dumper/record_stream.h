// Reading a database file for the dumper: positioned reads through one
// large buffer, and a walk over the record stream from record header to
// record header.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/byte_file.h"
#include "format/layout.h"
#include "format/record_framing.h"

namespace tab {

// Reads up to n bytes at offset (fewer only at the end of the file); a read
// error throws "tabspill: read error: <name of file>". Every message about
// the file ends with its name, as database_message (dumper/messages.h)
// writes it.
std::size_t read_database(ByteFile& file, std::uint64_t offset, char* buf, std::size_t n);

// Reads through a buffer window of the file. A view returned by read stays
// valid until the next read.
class BufferedReader {
 public:
  explicit BufferedReader(ByteFile& file);

  // Up to n bytes at offset (fewer at the end of the file).
  std::string_view read(std::uint64_t offset, std::size_t n);
  const ByteFile& file() const { return file_; }
  // The n bytes at offset when the buffer holds them all, without reading;
  // nullopt otherwise. Earlier views stay valid.
  std::optional<std::string_view> buffered(std::uint64_t offset, std::size_t n) const {
    if (offset < start_ || offset - start_ > filled_ || n > filled_ - (offset - start_)) {
      return std::nullopt;
    }
    return std::string_view(buffer_.data() + (offset - start_), n);
  }

 private:
  ByteFile& file_;
  std::string buffer_;
  std::uint64_t start_ = 0;  // file offset of buffer_[0]
  std::size_t filled_ = 0;
};

// Walks the record stream from the end of the database header, record by
// record as frame_record (format/record_framing.h) frames it. The stream
// ends at an INDEX record or at the end of the file. A record length below
// 6 ends it too, and so does a file that ends inside a record (its header
// or its body, read or not) or at a boundary before the index table that
// the database header names (cut_before_index); damage() then tells what
// was found. The record that the file ends inside is handed out by next()
// all the same: whole() tells a walk that counts records that it is not
// there.
class RecordStream {
 public:
  // `header`: the database header of the file, as read from it.
  RecordStream(BufferedReader& reader, const DatabaseHeader& header)
      : reader_(reader), database_header_(header) {}

  // Moves to the next record; false at the end of the stream. Inline for
  // a whole record header in the read buffer that frames a record; every
  // other boundary takes next_boundary(), which frames it again.
  bool next() {
    if (damage_.empty()) {
      if (auto bytes = reader_.buffered(next_, kRecordHeaderSize)) {
        // Decoded in place, not copied out of a Frame: the copy went
        // through memory in narrow pieces and was read back whole.
        header_ = decode_record_header(*bytes);
        if (boundary_of(header_) == Boundary::kRecord) {
          offset_ = next_;
          next_ = offset_ + header_.length;
          return true;
        }
      }
    }
    return next_boundary();
  }
  const RecordHeader& header() const { return header_; }
  std::uint64_t offset() const { return offset_; }
  std::uint64_t body_offset() const { return offset_ + kRecordHeaderSize; }
  // The body of the current record; a body cut short by the end of the file
  // throws "tabspill: read error".
  std::string_view body() {
    if (auto b = reader_.buffered(body_offset(), header_.body_length())) return *b;
    return read_body();
  }
  // Whether the file holds the current record to its last byte. When it
  // does not, the stream ends there: damage() tells so and next() returns
  // false.
  bool whole();
  // After next() returned false: the fatal message for a record length
  // below 6 or a file cut short, or "" when the stream ended normally.
  const std::string& damage() const { return damage_; }

 private:
  // next() at any boundary.
  bool next_boundary();
  // body() through a read.
  std::string_view read_body();
  // Whether the file holds the byte before offset `end`.
  bool reaches(std::uint64_t end);

  BufferedReader& reader_;
  const DatabaseHeader database_header_;
  std::uint64_t next_ = kDatabaseHeaderSize;
  std::uint64_t offset_ = 0;
  RecordHeader header_;
  std::string damage_;
};

}  // namespace tab
