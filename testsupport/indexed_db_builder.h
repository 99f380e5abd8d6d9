// Builds a database file the way the loader finishes one: a header, the
// records as they are added, then the INDEX record with an entry for every
// record number of every type up to the highest added, the type first
// table, and the header's index fields and flag set. Tests compare the
// loader's output with it; benchmarks use it to make large databases.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "format/layout.h"

namespace tab::testsupport {

class IndexedDbBuilder {
 public:
  // Starts from the first 29 bytes of `database`: its header as read.
  explicit IndexedDbBuilder(std::string_view database);

  // Appends a record and its index entry; a later record of the same type
  // and number takes the entry.
  IndexedDbBuilder& record(std::uint8_t type, std::uint16_t number, std::string_view body,
                           std::uint8_t status = kWrittenStatus);
  // The CATEGORY record of `names` ("Work;Home") and its zero byte.
  IndexedDbBuilder& category(std::string_view names);

  // How many entries the index table holds.
  std::size_t entries() const;
  // The finished file. Throws tab::Error when the entries do not fit one
  // INDEX record or the index would lie past a 24-bit offset.
  std::string finish() const;

 private:
  // Per type, the highest number added + 1: how many entries it gets.
  std::array<std::size_t, kRecordTypeCount> counts() const;

  struct Entry {
    std::uint16_t length = 0;
    std::uint32_t offset = 0;
  };
  std::string file_;
  std::map<std::pair<std::uint8_t, std::uint16_t>, Entry> entries_;
};

}  // namespace tab::testsupport
