/*
 * Turns the header line's names into field positions and gives them to the reader, or uses the
 * keyed columns where the form has no header line.
 */
#include "loader/header_mapping.h"

#include <algorithm>

#include "loader/field_lookup.h"
#include "loader/input_hints.h"
#include "loader/messages.h"

namespace tab {

std::vector<std::size_t> map_columns(const std::vector<FieldDef>& fields,
                                     const std::vector<std::string>& names, std::size_t count,
                                     long line) {
  if (count == 0) loader_fail(line, kNoFieldMappings);
  // The kept names are mapped before the excess is refused: with 5 columns and 3 names kept, an
  // error in those 3 is reported first.
  const std::size_t kept = std::min(count, names.size());
  std::vector<std::size_t> columns = map_names(fields, std::span(names).first(kept), line);
  if (count > kept) loader_fail(line, "too many fields specified");
  return columns;
}

std::vector<std::size_t> map_header_line(ValueReader& reader, const std::vector<FieldDef>& fields) {
  const std::optional<ValueReader::HeaderLine> header = reader.read_header_line();
  std::vector<std::size_t> columns;
  if (!header) {
    columns = keyed_columns(fields);
  } else {
    // Read after the header line, so that the counter stands at that line for the messages.
    const long line = reader.line_counter();
    try {
      columns = map_columns(fields, header->names, header->count, line);
    } catch (const Error& e) {
      throw Error(e.what() + header_line_hint(fields, *header, line));
    }
  }
  reader.set_columns(fields, columns);
  return columns;
}

}  // namespace tab
