// Ties every column of the input to a field definition: the load reads the
// header line from the reader, maps its names, and hands the reader the
// columns.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "format/field.h"
#include "format/field_name.h"
#include "loader/input/value_reader.h"

namespace tab {

// The columns of a load, once its header line is mapped.
struct MappedColumns {
  // The field table position of the field of every column whose values
  // the load stores, in the order of the columns: the columns the reader
  // hands on.
  std::vector<std::size_t> fields;
  // The names of the columns of the header line that name no field, which
  // the load skips (UnknownNames::kSkip), in their order.
  std::vector<std::string> skipped;
};

// The field table position of each of `count` columns, of which `names`
// keeps the first ones (a reader bounds the names it keeps), or
// kSkippedName for a column skipped under UnknownNames::kSkip. Throws the
// messages of map_names (field_lookup.h), and those of a header line
// without values, of more columns than names kept, and of a header line
// whose every column is skipped.
std::vector<std::size_t> map_columns(const std::vector<FieldDef>& fields,
                                     const std::vector<std::string>& names, std::size_t count,
                                     long line, UnknownNames unknown = UnknownNames::kRefuse);

// The columns of `reader`, handed to it as well: its header line mapped,
// or, for a form without one, keyed_columns(). For a form with a header
// line, an input without one is refused like an empty one. A header line
// that cannot be mapped is refused with the header_line_hint of
// input_hints.h after its message.
MappedColumns map_header_line(ValueReader& reader, const std::vector<FieldDef>& fields,
                              UnknownNames unknown = UnknownNames::kRefuse);

}  // namespace tab
