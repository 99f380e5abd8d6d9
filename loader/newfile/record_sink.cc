/*
 * Checks a record's length and number while they are still wide integers, then builds the header
 * with its 16-bit fields.
 */
#include "loader/newfile/record_sink.h"

#include <string>

#include "format/error.h"

namespace tab {

void refuse_long_record(std::uint8_t type, std::size_t body_length, bool body_cut_short) {
  // The limit covers header and body together. body_cut_short changes only the message, since the
  // length counted is then less than the real one; it refuses nothing by itself.
  const std::size_t length = body_length + kRecordHeaderSize;
  if (length > kMaxRecordLength) {
    const std::string max = std::to_string(kMaxRecordLength);
    throw Error("record of type " + std::to_string(type) + " would be " +
                (body_cut_short ? "more than " + max + " bytes long"
                                : std::to_string(length) + " bytes long, more than " + max));
  }
}

RecordHeader new_record_header(std::uint8_t type, std::uint32_t number, std::size_t body_length,
                               bool body_cut_short) {
  refuse_long_record(type, body_length, body_cut_short);
  const std::size_t length = body_length + kRecordHeaderSize;
  if (number > kMaxRecordNumber) {
    throw Error("record number " + std::to_string(number) + " of type " + std::to_string(type) +
                " is above " + std::to_string(kMaxRecordNumber));
  }
  // Both casts come after the checks: unchecked, number 65536 would become 0 and name another
  // record.
  return {type, kWrittenStatus, static_cast<std::uint16_t>(length),
          static_cast<std::uint16_t>(number)};
}

}  // namespace tab
