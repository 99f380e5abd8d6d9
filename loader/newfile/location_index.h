// The location index: file offset and length of every record written to
// the new database, by type and number, written out at the end as the
// index table and the type first table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/layout.h"

namespace tab {

class LocationIndex {
 public:
  static constexpr std::size_t kChunkSize = 32;
  static constexpr std::size_t kMaxEntries = kMaxIndexEntries;

  enum class Added { kOk, kNumberTooLarge, kOffsetTooLarge };

  LocationIndex();

  // Adds where the record lies, by its header as written; a later entry of the same
  // type and number replaces an earlier one.
  Added add_location(const RecordHeader& h, std::uint64_t offset);

  std::size_t count(std::uint8_t type) const { return counts_.count(type); }
  std::size_t total() const { return counts_.total(); }

  // Appends the INDEX record (header and entries) and the type first table.
  // The caller checks total() against kMaxEntries first.
  void write_table(std::string& out) const;

 private:
  struct Chunk {
    std::array<std::uint32_t, kChunkSize> offsets{};
    std::array<std::uint16_t, kChunkSize> lengths{};
  };
  struct Type {
    std::vector<Chunk> chunks = std::vector<Chunk>(1);
  };
  std::array<Type, kRecordTypeCount> types_;
  IndexEntryCounts counts_;
};

}  // namespace tab
