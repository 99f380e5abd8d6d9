/*
 * Appends records to a copied file header while a map remembers where each one lies, then turns
 * that map into the index. finish() works on a copy of the bytes, so it can be called repeatedly
 * and records can still be added afterwards. The header passed in must be complete, because
 * finish() writes into it at fixed offsets.
 */
#include "testsupport/indexed_db_builder.h"

#include "format/bytes.h"
#include "format/error.h"

namespace tab::testsupport {

IndexedDbBuilder::IndexedDbBuilder(std::string_view database)
    : file_(database.substr(0, kDatabaseHeaderSize)) {
  // The header is record 0 of type 0, its record header at offset 4.
  entries_[{0, 0}] = {kDatabaseHeaderSize, kHeaderRecordOffset};
}

IndexedDbBuilder& IndexedDbBuilder::record(std::uint8_t type, std::uint16_t number,
                                           std::string_view body, std::uint8_t status) {
  const auto length = static_cast<std::uint16_t>(body.size() + kRecordHeaderSize);
  // The offset is the file size before the append. A repeated type and number replaces the entry,
  // but the earlier record's bytes stay in the file.
  entries_[{type, number}] = {length, static_cast<std::uint32_t>(file_.size())};
  file_ += encode_record_header({type, status, length, number});
  file_.append(body);
  return *this;
}

IndexedDbBuilder& IndexedDbBuilder::category(std::string_view names) {
  std::string body(names);
  body.push_back('\0');
  return record(kTypeCategory, 0, body);
}

std::array<std::size_t, kRecordTypeCount> IndexedDbBuilder::counts() const {
  std::array<std::size_t, kRecordTypeCount> counts{};
  // Keys are sorted by type, then number, so the last assignment for a type comes from its highest
  // number: notes 0 and 4 give 5. Types must be below kRecordTypeCount to stay inside the array.
  for (const auto& [key, e] : entries_) counts[key.first] = key.second + std::size_t{1};
  return counts;
}

std::size_t IndexedDbBuilder::entries() const {
  std::size_t total = 0;
  for (std::size_t c : counts()) total += c;
  return total;
}

std::string IndexedDbBuilder::finish() const {
  const auto counts = this->counts();
  const std::size_t total = entries();
  const std::size_t max_entries = (kMaxRecordLength - kRecordHeaderSize) / kIndexEntrySize;
  if (total > max_entries) {
    throw Error("too many records: " + std::to_string(total) + " index entries, at most " +
                std::to_string(max_entries));
  }
  std::string file = file_;
  const auto index_at = static_cast<std::uint32_t>(file.size());
  if (file.size() > kMaxIndexedOffset) {
    throw Error("records too large: the index would be at offset " + std::to_string(file.size()));
  }
  file += encode_record_header(
      {kTypeIndex, kWrittenStatus,
       static_cast<std::uint16_t>(kIndexEntrySize * total + kRecordHeaderSize), 0});
  // Holds, per type, how many entries precede its first: counts of 1, 0 and 3 give 0, 1 and 1. It
  // follows the index record and is not counted in its length.
  std::string type_first;
  std::size_t below = 0;
  for (std::uint8_t t = 0; t < kRecordTypeCount; ++t) {
    append_u16(type_first, static_cast<std::uint16_t>(below));
    below += counts[t];
    for (std::uint16_t n = 0; n < counts[t]; ++n) {
      auto it = entries_.find({t, n});
      // A number never added gets zeros and is marked missing. Offset 0 can stand for that because
      // the file header comes before every record.
      const Entry e = it == entries_.end() ? Entry{} : it->second;
      append_u16(file, e.length);
      file += "\xFF\xFF";
      append_u8(file, e.offset != 0 ? kEntryPresent : kEntryMissing);
      append_u24(file, e.offset);
    }
  }
  file += type_first;
  file[kFlagsOffset] = static_cast<char>(file[kFlagsOffset] | kIndexWrittenFlag);
  put_u16(file.data() + kIndexCountOffset, static_cast<std::uint16_t>(total));
  put_u32(file.data() + kIndexOffsetOffset, index_at);
  return file;
}

}  // namespace tab::testsupport
