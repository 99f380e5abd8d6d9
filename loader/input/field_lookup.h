// Which field a name of the input stands for: a name of a header line, or
// a key of a JSON Lines line; and which fields a load gives values. The
// rules are those of format/field_name.h; here they get the loader's
// messages.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/field.h"
#include "format/field_name.h"

namespace tab {

// The field table position of the field of each column `names` names, or
// kSkippedName for a name that matches no field under UnknownNames::kSkip.
// Throws the loader's messages for a name that matches no field (under
// kRefuse), a no-data field, a field type the loader does not handle, and
// a name group named more often than it has fields.
std::vector<std::size_t> map_names(const std::vector<FieldDef>& fields,
                                   std::span<const std::string> names, long line,
                                   UnknownNames unknown);

// The field table position of the field the key `name` names, given the
// field_keys() of `fields` (map_json_key), or kSkippedName. Throws the
// messages of map_names for a name that names no field a load takes.
std::size_t map_key(const std::vector<FieldDef>& fields, const std::vector<FieldKey>& keys,
                    std::string_view name, long line, UnknownNames unknown);

// The columns of an input whose keys name the field of every value: every
// field that holds a value a load takes, in the order of the field table.
std::vector<std::size_t> keyed_columns(const std::vector<FieldDef>& fields);

}  // namespace tab
