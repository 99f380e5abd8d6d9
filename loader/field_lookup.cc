/*
 * Turns input names into field table positions, with field_refusal deciding which fields can take
 * values. Keys are tried as whole names first and then go the way of header names, through
 * map_column, which raises the messages.
 */
#include "loader/field_lookup.h"

#include <optional>
#include <string>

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

std::size_t map_key(const std::vector<FieldDef>& fields, std::string_view name, long line) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Refused fields are skipped, so they cannot hide a usable namesake: with "A" refused at 0 and
    // usable at 2, the key "A" gives 2.
    if (!field_refusal(fields[i]) && fields[i].name() == name) return i;
  }
  return map_column(fields, name, line);
}

std::vector<std::size_t> keyed_columns(const std::vector<FieldDef>& fields) {
  std::vector<std::size_t> columns;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Positions keep their gaps: if only field 1 of three is refused, the result is 0, 2.
    if (!field_refusal(fields[i])) columns.push_back(i);
  }
  return columns;
}

}  // namespace tab
