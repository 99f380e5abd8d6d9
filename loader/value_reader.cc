#include "loader/value_reader.h"

#include "loader/header_mapping.h"

namespace tab {

std::vector<std::size_t> ValueReader::map_columns(const std::vector<FieldDef>& fields) {
  const std::size_t count = read_line() ? value_count() : 0;
  return tab::map_columns(fields, values(), count, line_counter());
}

}  // namespace tab
