// Framing of the record stream: what the bytes at a record boundary hold.
// Both programs walk the stream by this one step.
//
// From offset 29 on, records lie back to back, each as long as the length
// in its record header; the next boundary is that many bytes on. The
// stream ends at the INDEX record (type 31), whatever its length, or where
// the file ends. Fewer than 6 bytes left hold no record header, and a
// length below 6 leaves no way to the next boundary. A record of a type
// above 31 is framed as any other (a load refuses it: format/acceptance.h).
//
// A file written with an index table holds its INDEX record after the last
// record, where the database header's index offset points. A stream that
// meets the end of the file at a boundary before that offset was cut off
// there: the records after the cut are gone, though no record is cut short.
#pragma once

#include <cstdint>
#include <string_view>

#include "format/layout.h"

namespace tab {

enum class Boundary {
  kRecord,             // a record; `header` frames it
  kIndex,              // the INDEX record: the stream ends before it
  kEndOfFile,          // no byte left: the stream ends
  kCutHeader,          // 1 to 5 bytes left, too few for a record header
  kLengthBelowHeader,  // a record whose length is below 6
};

struct Frame {
  Boundary boundary = Boundary::kEndOfFile;
  // Decoded for kRecord, kIndex and kLengthBelowHeader.
  RecordHeader header;
};

// The boundary that a record header (6 bytes there) makes: kRecord,
// kIndex or kLengthBelowHeader.
inline Boundary boundary_of(const RecordHeader& h) {
  if (h.type == kTypeIndex) return Boundary::kIndex;
  if (h.length < kRecordHeaderSize) return Boundary::kLengthBelowHeader;
  return Boundary::kRecord;
}

// `bytes` is the file from a record boundary on; at most its first 6 bytes
// are read.
inline Frame frame_record(std::string_view bytes) {
  if (bytes.empty()) return {Boundary::kEndOfFile, {}};
  if (bytes.size() < kRecordHeaderSize) return {Boundary::kCutHeader, {}};
  const RecordHeader h = decode_record_header(bytes);
  return {boundary_of(h), h};
}

// Whether a stream whose file ends at the boundary `end` was cut off before
// its index table: the header's index offset is not 0 (an index table was
// written) and lies at or past `end`.
bool cut_before_index(const DatabaseHeader& header, std::uint64_t end);

}  // namespace tab
