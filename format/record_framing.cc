/*
 * Classifies what lies at a record boundary and detects a stream that stops short of its index.
 */
#include "format/record_framing.h"

namespace tab {

Frame frame_record(std::string_view bytes) {
  if (bytes.empty()) return {Boundary::kEndOfFile, {}};
  if (bytes.size() < kRecordHeaderSize) return {Boundary::kCutHeader, {}};
  const RecordHeader h = decode_record_header(bytes);
  if (h.type == kTypeIndex) return {Boundary::kIndex, h};
  if (h.length < kRecordHeaderSize) return {Boundary::kLengthBelowHeader, h};
  return {Boundary::kRecord, h};
}

bool cut_before_index(const DatabaseHeader& header, std::uint64_t end) {
  // An offset equal to end counts as cut, since no INDEX byte remains there.
  return header.index_offset() != 0 && header.index_offset() >= end;
}

}  // namespace tab
