/*
 * Converts record headers and the database header between stored bytes and numbers, and counts
 * index entries per record type. The database header is edited in place in its 29 bytes, so bytes
 * no setter touches are written back as read.
 */
#include "format/layout.h"

#include <algorithm>

#include "format/bytes.h"

namespace tab {

// `out` needs room for 6 bytes. The length is stored as given, so it must already include the
// header: 16 for a 10-byte body.
void encode_record_header(const RecordHeader& h, char* out) {
  out[0] = static_cast<char>(h.type);
  out[1] = static_cast<char>(h.status);
  put_u16(out + 2, h.length);
  put_u16(out + 4, h.number);
}

std::string encode_record_header(const RecordHeader& h) {
  std::string out(kRecordHeaderSize, '\0');
  encode_record_header(h, out.data());
  return out;
}

void IndexEntryCounts::add(const RecordHeader& h) {
  std::size_t& count = counts_[h.type % kRecordTypeCount];
  // Numbers start at 0, so records 0 and 4 give 5 entries; a repeated or lower number changes
  // nothing.
  count = std::max(count, std::size_t{h.number} + 1);
}

std::size_t IndexEntryCounts::total() const {
  std::size_t n = 0;
  for (std::size_t c : counts_) n += c;
  return n;
}

DatabaseHeader DatabaseHeader::from(std::string_view b) {
  DatabaseHeader h;
  // Copies 29 bytes without looking at b.size(), hence the minimum size asked of the caller.
  std::copy_n(b.data(), kDatabaseHeaderSize, h.bytes.data());
  return h;
}

bool DatabaseHeader::signature_ok() const {
  return view().substr(0, 4) == kSignature;
}

bool DatabaseHeader::version_ok() const {
  return static_cast<std::uint8_t>(bytes[kVersionFirstOffset]) == kVersionFirst &&
         static_cast<std::uint8_t>(bytes[kVersionSecondOffset]) == kVersionSecond;
}

std::uint16_t DatabaseHeader::index_count() const {
  return get_u16(bytes.data() + kIndexCountOffset);
}

std::uint32_t DatabaseHeader::index_offset() const {
  return get_u32(bytes.data() + kIndexOffsetOffset);
}

RecordHeader DatabaseHeader::own_record() const {
  return decode_record_header(view().substr(kHeaderRecordOffset, kRecordHeaderSize));
}

void DatabaseHeader::set_index_count(std::uint16_t n) {
  put_u16(bytes.data() + kIndexCountOffset, n);
}

void DatabaseHeader::set_index_offset(std::uint32_t off) {
  put_u32(bytes.data() + kIndexOffsetOffset, off);
}

}  // namespace tab
