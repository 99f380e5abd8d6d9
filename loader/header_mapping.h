// Ties every column of the input to a field definition: the load reads the
// header line from the reader, maps its names, and hands the reader the
// columns.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "format/field.h"
#include "loader/value_reader.h"

namespace tab {

// The field table position of each of `count` columns, of which `names`
// keeps the first ones (a reader bounds the names it keeps). Throws the
// messages of map_names (field_lookup.h), and those of a header line
// without values and of more columns than names kept.
std::vector<std::size_t> map_columns(const std::vector<FieldDef>& fields,
                                     const std::vector<std::string>& names, std::size_t count,
                                     long line);

// The columns of `reader`, handed to it as well: its header line mapped,
// or, for a form without one, keyed_columns(). For a form with a header
// line, an input without one is refused like an empty one. A header line
// that cannot be mapped is refused with the header_line_hint of
// input_hints.h after its message.
std::vector<std::size_t> map_header_line(ValueReader& reader, const std::vector<FieldDef>& fields);

}  // namespace tab
