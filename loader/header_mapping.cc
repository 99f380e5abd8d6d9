#include "loader/header_mapping.h"

#include "format/field_name.h"
#include "loader/messages.h"

namespace tab {

std::vector<std::size_t> map_columns(const std::vector<FieldDef>& fields,
                                     const std::vector<std::string>& names, std::size_t count,
                                     long line) {
  if (count == 0) loader_fail(line, "no field mappings found");
  std::vector<std::size_t> columns;
  columns.reserve(count);
  for (std::size_t c = 0; c < count; ++c) {
    const std::string& name = names[c];
    std::size_t i = 0;
    while (i < fields.size() && !names_match(name, fields[i].name())) ++i;
    if (i == fields.size()) loader_fail(line, "can't match field '" + name + "'");
    if (fields[i].no_data()) loader_fail(line, "field '" + name + "' has no data");
    if (fields[i].type() >= kFieldFirstAppDefined) {
      loader_fail(line, "field '" + name + "' is not handled by tabfill");
    }
    columns.push_back(i);
  }
  return columns;
}

std::vector<std::size_t> map_header_line(ValueReader& reader, const std::vector<FieldDef>& fields) {
  const std::size_t count = reader.read_line() ? reader.value_count() : 0;
  return map_columns(fields, reader.values(), count, reader.line_counter());
}

}  // namespace tab
