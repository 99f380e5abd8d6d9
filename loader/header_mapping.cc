#include "loader/header_mapping.h"

#include <algorithm>
#include <optional>

#include "format/acceptance.h"
#include "format/field_name.h"
#include "loader/messages.h"

namespace tab {

std::size_t map_column(const std::vector<FieldDef>& fields, std::string_view name, long line) {
  const std::optional<std::size_t> i = named_field(fields, name);
  const std::string quoted = "field '" + std::string(name) + "'";
  if (!i) loader_fail(line, "can't match " + quoted);
  if (const std::optional<FieldRefusal> refusal = field_refusal(fields[*i])) {
    switch (*refusal) {
      case FieldRefusal::kNoData:
        loader_fail(line, quoted + " has no data");
      case FieldRefusal::kAppDefined:
        loader_fail(line, quoted + " is not handled by tabfill");
    }
  }
  return *i;
}

std::vector<std::size_t> map_columns(const std::vector<FieldDef>& fields,
                                     const std::vector<std::string>& names, std::size_t count,
                                     long line) {
  if (count == 0) loader_fail(line, "no field mappings found");
  std::vector<std::size_t> columns;
  const std::size_t kept = std::min(count, names.size());
  columns.reserve(kept);
  for (std::size_t c = 0; c < kept; ++c) columns.push_back(map_column(fields, names[c], line));
  if (count > kept) loader_fail(line, "too many fields specified");
  return columns;
}

std::vector<std::size_t> map_header_line(ValueReader& reader, const std::vector<FieldDef>& fields) {
  return reader.map_columns(fields);
}

}  // namespace tab
