/*
 * Places records through the location index and turns its refusals into errors with text. When the
 * records are done, index_table builds the table from what add_location gathered and fills in the
 * header's index fields.
 */
#include "loader/newfile/new_file_layout.h"

#include "format/error.h"

namespace tab {

void NewFileLayout::add_location(const RecordHeader& h, std::uint64_t offset) {
  switch (index_.add_location(h, offset)) {
    case LocationIndex::Added::kOk:
      return;
    case LocationIndex::Added::kNumberTooLarge:
      throw Error("record number " + std::to_string(h.number) + " of type " +
                  std::to_string(h.type) + " is above " + std::to_string(kMaxRecordNumber));
    case LocationIndex::Added::kOffsetTooLarge:
      throw Error(file_name_ + " would pass 16 MiB (record of type " + std::to_string(h.type) +
                  " at offset " + std::to_string(offset) + ")");
  }
}

std::string NewFileLayout::index_table(std::uint64_t index_at, DatabaseHeader& header) const {
  if (index_at > kMaxIndexedOffset) {
    throw Error(file_name_ + " would pass 16 MiB (index table at offset " +
                std::to_string(index_at) + ")");
  }
  // Checked before the count is narrowed to 16 bits below, where a larger total would wrap.
  const std::size_t total = index_.total();
  if (total > LocationIndex::kMaxEntries) {
    throw Error("too many index entries (" + std::to_string(total) + ", at most " +
                std::to_string(LocationIndex::kMaxEntries) + ")");
  }
  std::string table;
  index_.write_table(table);
  // The header changes only after both checks, so a refusal leaves it untouched and without the
  // flag that says an index was written.
  header.set_index_offset(static_cast<std::uint32_t>(index_at));
  header.set_flags(header.flags() | kIndexWrittenFlag);
  header.set_index_count(static_cast<std::uint16_t>(total));
  return table;
}

}  // namespace tab
