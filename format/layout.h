// Byte layout of a database file: the database header, the record header
// that frames every record, the record type numbers and the index table.
//
// File: a 29-byte database header, then records back to back from offset 29.
// The record stream ends at the first INDEX record (type 31) or where fewer
// than 6 bytes remain. A file written with an index table ends with the
// INDEX record followed by the 64-byte type first table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "format/bytes.h"

namespace tab {

// Database header, 29 bytes at offset 0:
//   0  4  signature "hcD\0"
//   4  6  record header of the header record itself
//  10  1  version byte, must be 2
//  11  1  version byte, must be 1
//  12  1  database kind ('2' appointment book, 'W' world time, else any)
//  13  1  flag bits; kIndexWrittenFlag once an index table was written
//  14  2  carried over unchanged
//  16  2  number of index entries
//  18  4  file offset of the INDEX record
//  22  7  carried over unchanged
constexpr std::size_t kDatabaseHeaderSize = 29;
constexpr std::string_view kSignature{"hcD\0", 4};
constexpr std::size_t kHeaderRecordOffset = 4;
constexpr std::size_t kVersionFirstOffset = 10;
constexpr std::size_t kVersionSecondOffset = 11;
constexpr std::size_t kKindOffset = 12;
constexpr std::size_t kFlagsOffset = 13;
constexpr std::size_t kIndexCountOffset = 16;
constexpr std::size_t kIndexOffsetOffset = 18;
constexpr std::uint8_t kVersionFirst = 2;
constexpr std::uint8_t kVersionSecond = 1;
constexpr std::uint8_t kKindAppointmentBook = 50;  // '2'
constexpr std::uint8_t kKindWorldTime = 87;        // 'W'
constexpr std::uint8_t kIndexWrittenFlag = 0x02;

// Record header, 6 bytes in front of every record:
//   0  1  type (0 to 31)
//   1  1  status bits; bit 0 is the deleted flag
//   2  2  record length, these 6 bytes included
//   4  2  record number, counted per type
constexpr std::size_t kRecordHeaderSize = 6;
constexpr std::uint8_t kDeletedFlag = 0x01;
// Status byte of every record written new (not copied from another file).
constexpr std::uint8_t kWrittenStatus = 0x02;
constexpr std::size_t kMaxRecordLength = 0xFFFF;

// Record type numbers.
constexpr std::uint8_t kTypeCategory = 5;
constexpr std::uint8_t kTypeFieldDef = 6;
constexpr std::uint8_t kTypeNote = 9;
constexpr std::uint8_t kTypeViewpoint = 10;
constexpr std::uint8_t kTypeData = 11;
constexpr std::uint8_t kTypeIndex = 31;
constexpr std::size_t kRecordTypeCount = 32;
// Record types above this one belong to the application that owns the file.
constexpr std::uint8_t kLastKnownType = 13;

// Index table entry, 8 bytes:
//   0  2  record length
//   2  2  0xFF 0xFF
//   4  1  kEntryPresent, or kEntryMissing for a number never written
//   5  3  file offset, 24-bit
constexpr std::size_t kIndexEntrySize = 8;
constexpr std::uint8_t kEntryPresent = 0x00;
constexpr std::uint8_t kEntryMissing = 0xC0;
constexpr std::uint32_t kMaxIndexedOffset = 0xFFFFFF;  // 24-bit offsets
constexpr std::size_t kTypeFirstTableSize = 2 * kRecordTypeCount;
// The INDEX length field is 16-bit: 8 * entries + 6 <= 65535.
constexpr std::size_t kMaxIndexEntries = (kMaxRecordLength - kRecordHeaderSize) / kIndexEntrySize;
// Record numbers the tools use.
constexpr std::uint16_t kMaxRecordNumber = 32767;

struct RecordHeader {
  std::uint8_t type = 0;
  std::uint8_t status = 0;
  std::uint16_t length = 0;
  std::uint16_t number = 0;

  bool deleted() const { return (status & kDeletedFlag) != 0; }
  // Valid only when length >= kRecordHeaderSize.
  std::size_t body_length() const { return length - kRecordHeaderSize; }
};

// `bytes` must hold at least kRecordHeaderSize bytes. Inline: every walk
// over the record stream decodes one for each record.
inline RecordHeader decode_record_header(std::string_view bytes) {
  RecordHeader h;
  h.type = byte_at(bytes, 0);
  h.status = byte_at(bytes, 1);
  h.length = get_u16(bytes.data() + 2);
  h.number = get_u16(bytes.data() + 4);
  return h;
}
void encode_record_header(const RecordHeader& h, char* out);
std::string encode_record_header(const RecordHeader& h);

// How many entries the index table gives each record type: one for every
// number from 0 to the highest number of that type written, so a number
// never written takes an entry too (kEntryMissing).
class IndexEntryCounts {
 public:
  // A record written at `h.number`; a type above 31, which no written
  // record has, is taken modulo 32.
  void add(const RecordHeader& h);
  std::size_t count(std::uint8_t type) const { return counts_[type % kRecordTypeCount]; }
  std::size_t total() const;

 private:
  std::array<std::size_t, kRecordTypeCount> counts_{};
};

// The 29 header bytes with named accessors; bytes that are not interpreted
// are kept as they were read.
struct DatabaseHeader {
  std::array<char, kDatabaseHeaderSize> bytes{};

  static DatabaseHeader from(std::string_view b);  // b.size() >= 29
  std::string_view view() const { return {bytes.data(), bytes.size()}; }

  bool signature_ok() const;
  bool version_ok() const;
  std::uint8_t kind() const { return static_cast<std::uint8_t>(bytes[kKindOffset]); }
  std::uint8_t flags() const { return static_cast<std::uint8_t>(bytes[kFlagsOffset]); }
  std::uint16_t index_count() const;
  std::uint32_t index_offset() const;
  RecordHeader own_record() const;

  void set_flags(std::uint8_t f) { bytes[kFlagsOffset] = static_cast<char>(f); }
  void set_index_count(std::uint16_t n);
  void set_index_offset(std::uint32_t off);
};

}  // namespace tab
