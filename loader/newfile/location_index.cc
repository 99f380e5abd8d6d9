/*
 * Keeps the offset and length of each record by type and number, in chunks of fixed size that are
 * added as numbers grow, and writes them out as the index table followed by the type first table.
 */
#include "loader/newfile/location_index.h"

#include "format/bytes.h"

namespace tab {

LocationIndex::LocationIndex() = default;

LocationIndex::Added LocationIndex::add_location(const RecordHeader& h, std::uint64_t offset) {
  // Both limits are checked before anything is stored, so a refused record leaves the index and
  // its counts unchanged.
  if (h.number > kMaxRecordNumber) return Added::kNumberTooLarge;
  if (offset > kMaxIndexedOffset) return Added::kOffsetTooLarge;
  Type& t = types_[h.type % kRecordTypeCount];
  // Number kChunkSize + 3 lands in chunk 1, slot 3.
  std::size_t chunk = h.number / kChunkSize;
  if (t.chunks.size() <= chunk) t.chunks.resize(chunk + 1);
  t.chunks[chunk].offsets[h.number % kChunkSize] = static_cast<std::uint32_t>(offset);
  t.chunks[chunk].lengths[h.number % kChunkSize] = h.length;
  counts_.add(h);
  return Added::kOk;
}

void LocationIndex::write_table(std::string& out) const {
  const std::size_t n = total();
  RecordHeader h{kTypeIndex, kWrittenStatus,
                 static_cast<std::uint16_t>(kIndexEntrySize * n + kRecordHeaderSize), 0};
  out.reserve(out.size() + kRecordHeaderSize + kIndexEntrySize * n + kTypeFirstTableSize);
  out += encode_record_header(h);
  for (std::size_t type = 0; type < kRecordTypeCount; ++type) {
    const Type& t = types_[type];
    for (std::size_t i = 0; i < counts_.count(static_cast<std::uint8_t>(type)); ++i) {
      const Chunk& c = t.chunks[i / kChunkSize];
      std::uint32_t offset = c.offsets[i % kChunkSize];
      append_u16(out, c.lengths[i % kChunkSize]);
      append_u8(out, 0xFF);
      append_u8(out, 0xFF);
      // An offset of 0 stands for a number without a record.
      append_u8(out, offset != 0 ? kEntryPresent : kEntryMissing);
      append_u24(out, offset);
    }
  }
  // Each type gets the number of entries before its own: counts of 1, 0 and 3 give 0, 1 and 1.
  // This fits only while the entries above are written in the same type order.
  std::size_t below = 0;
  for (std::size_t type = 0; type < kRecordTypeCount; ++type) {
    append_u16(out, static_cast<std::uint16_t>(below));
    below += counts_.count(static_cast<std::uint8_t>(type));
  }
}

}  // namespace tab
