/*
 * Joins what the column mapping and the reader each know of the input's names into at most three
 * warning texts, the last found by marking the named fields and listing the rest.
 */
#include "loader/run/name_warnings.h"

#include <string_view>

#include "loader/input/field_lookup.h"

namespace tab {

namespace {

// "A, B, C"
std::string listed(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) {
    if (!list.empty()) list += ", ";
    list += name;
  }
  return list;
}

// The names of the fields a load takes that no column named.
std::vector<std::string> unnamed_fields(const std::vector<FieldDef>& fields,
                                        const MappedColumns& mapped, const ValueReader& reader) {
  // Indexed by position in the field table, not by column: with mapped.fields {2, 0} and only
  // column 0 named, named[2] is set and field 0 stays unnamed.
  std::vector<bool> named(fields.size(), false);
  for (std::size_t c = 0; c < mapped.fields.size(); ++c) {
    if (reader.column_named(c)) named[mapped.fields[c]] = true;
  }
  std::vector<std::string> names;
  // Fields that keyed_columns leaves out are not reported, named or not.
  for (const std::size_t i : keyed_columns(fields)) {
    if (!named[i]) names.emplace_back(fields[i].name());
  }
  return names;
}

}  // namespace

std::vector<std::string> name_warnings(const std::vector<FieldDef>& fields,
                                       const MappedColumns& mapped, const ValueReader& reader,
                                       std::size_t records) {
  std::vector<std::string> warnings;
  if (!mapped.skipped.empty()) {
    warnings.push_back("columns that name no field are skipped: " + listed(mapped.skipped));
  }
  if (const std::vector<std::string> keys = reader.skipped_names(); !keys.empty()) {
    warnings.push_back("keys that name no field are skipped: " + listed(keys));
  }
  // Without records nothing was stored empty, so the last warning would be untrue; skipped names
  // are still told.
  if (records == 0) return warnings;
  if (const std::vector<std::string> empty = unnamed_fields(fields, mapped, reader);
      !empty.empty()) {
    warnings.push_back("fields not in the input are stored empty: " + listed(empty));
  }
  return warnings;
}

}  // namespace tab
