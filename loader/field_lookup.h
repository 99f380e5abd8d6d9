// Which field a name of the input stands for: a name of a header line, or
// a key of a JSON Lines line; and which fields a load gives values.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "format/field.h"

namespace tab {

// The field table position of the field `name` names. Throws the loader's
// messages for a name that matches no field, a no-data field and a field
// type the loader does not handle.
std::size_t map_column(const std::vector<FieldDef>& fields, std::string_view name, long line);

// The field table position of the field the key `name` names: the field
// whose whole name it is, among those keyed_columns() holds (the dump keys
// fields so, whose names may match one another), else the field a header
// name would name (map_column, with its messages).
std::size_t map_key(const std::vector<FieldDef>& fields, std::string_view name, long line);

// The columns of an input whose keys name the field of every value: every
// field that holds a value a load takes, in the order of the field table.
std::vector<std::size_t> keyed_columns(const std::vector<FieldDef>& fields);

}  // namespace tab
