#include "loader/value_reader.h"

#include "loader/header_mapping.h"

namespace tab {

std::vector<std::size_t> ValueReader::map_columns(const std::vector<FieldDef>& fields) {
  set_value_limit(kMaxHeaderColumns);
  const std::size_t count = read_line() ? value_count() : 0;
  set_value_limit(static_cast<std::size_t>(-1));
  return tab::map_columns(fields, values(), count, line_counter());
}

}  // namespace tab
