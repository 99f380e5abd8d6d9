// What a load says of the names of its input once the input is read: the
// columns or keys it skipped because they name no field (--skip-unknown),
// and the fields it stored empty in every record because no column or key
// of the input names them. The load writes these warnings before it swaps
// the new file in; a check writes them before its summary.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "format/field.h"
#include "loader/input/column_mapping.h"
#include "loader/input/value_reader.h"

namespace tab {

// The texts of the warnings, in the order they are written, after
// `reader` has read the last line of a load of `records` records whose
// columns are `mapped`:
//   "columns that name no field are skipped: A, B" (of a header line),
//   "keys that name no field are skipped: A, B" (of JSON objects),
//   "fields not in the input are stored empty: X, Y" (when `records` is
//   not 0; the names of the fields that a load takes and that neither a
//   column nor any key named, in the order of the field table).
// The names are the bytes of the field names and of the names of the
// input in the database's character set.
std::vector<std::string> name_warnings(const std::vector<FieldDef>& fields,
                                       const MappedColumns& mapped, const ValueReader& reader,
                                       std::size_t records);

}  // namespace tab
