// Where the records of the new database lie, and the limits of the format
// on them: record numbers, 24-bit offsets and the size of the index table.
// The writer of the new file and the check run's discarding writer both
// place their records here, so a check refuses exactly what a load refuses.
// Refusals throw tab::Error with their text alone, for the caller to give
// its line (at_line).
#pragma once

#include <cstdint>
#include <string>

#include "format/layout.h"
#include "loader/newfile/location_index.h"

namespace tab {

class NewFileLayout {
 public:
  // `file_name` names the new file in the messages.
  explicit NewFileLayout(std::string file_name = {}) : file_name_(std::move(file_name)) {}

  // Adds the record to the location index at `offset`; refuses a record
  // number above the highest and an offset past 16 MiB.
  void add_location(const RecordHeader& h, std::uint64_t offset);

  // With the last record placed, the index table starting at `index_at`:
  // refuses an offset past 16 MiB and more entries than the INDEX record
  // can hold, sets the index fields and the flag bit of `header` and
  // returns the INDEX record and the type first table.
  std::string index_table(std::uint64_t index_at, DatabaseHeader& header) const;

 private:
  std::string file_name_;
  LocationIndex index_;
};

}  // namespace tab
