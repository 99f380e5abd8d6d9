#include "loader/field_lookup.h"

#include <string>

#include "format/field_name.h"
#include "loader/messages.h"

namespace tab {

namespace {

// Whether a load takes a value for the field.
bool loads(const FieldDef& f) {
  return !f.no_data() && f.type() < kFieldFirstAppDefined;
}

}  // namespace

std::size_t map_column(const std::vector<FieldDef>& fields, std::string_view name, long line) {
  std::size_t i = 0;
  while (i < fields.size() && !names_match(name, fields[i].name())) ++i;
  const std::string quoted = "field '" + std::string(name) + "'";
  if (i == fields.size()) loader_fail(line, "can't match " + quoted);
  if (fields[i].no_data()) loader_fail(line, quoted + " has no data");
  if (fields[i].type() >= kFieldFirstAppDefined) {
    loader_fail(line, quoted + " is not handled by tabfill");
  }
  return i;
}

std::size_t map_key(const std::vector<FieldDef>& fields, std::string_view name, long line) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (loads(fields[i]) && fields[i].name() == name) return i;
  }
  return map_column(fields, name, line);
}

std::vector<std::size_t> keyed_columns(const std::vector<FieldDef>& fields) {
  std::vector<std::size_t> columns;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (loads(fields[i])) columns.push_back(i);
  }
  return columns;
}

}  // namespace tab
