/*
 * Maps the header line's names to field positions and splits the result into stored fields and
 * skipped names. The reader gets the full list, skipped columns included, while the caller gets
 * the stored fields alone.
 */
#include "loader/input/column_mapping.h"

#include <algorithm>
#include <optional>

#include "loader/input/field_lookup.h"
#include "loader/run/input_hints.h"
#include "loader/run/messages.h"

namespace tab {

std::vector<std::size_t> map_columns(const std::vector<FieldDef>& fields,
                                     const std::vector<std::string>& names, std::size_t count,
                                     long line, UnknownNames unknown) {
  if (count == 0) loader_fail(line, kNoFieldMappings);
  // A count above the names kept is refused only after those names are mapped, so a bad name among
  // them is reported first.
  const std::size_t kept = std::min(count, names.size());
  std::vector<std::size_t> columns = map_names(fields, std::span(names).first(kept), line, unknown);
  if (count > kept) loader_fail(line, "too many fields specified");
  if (std::ranges::all_of(columns, [](std::size_t f) { return f == kSkippedName; })) {
    loader_fail(line, "no field mappings found (no column names a field)");
  }
  return columns;
}

MappedColumns map_header_line(ValueReader& reader, const std::vector<FieldDef>& fields,
                              UnknownNames unknown) {
  const std::optional<ValueReader::HeaderLine> header = reader.read_header_line();
  MappedColumns mapped;
  if (!header) {
    mapped.fields = keyed_columns(fields);
    reader.set_columns(fields, mapped.fields);
    return mapped;
  }
  const long line = reader.line_counter();
  std::vector<std::size_t> columns;
  try {
    columns = map_columns(fields, header->names, header->count, line, unknown);
  } catch (const Error& e) {
    throw Error(e.what() + header_line_hint(fields, *header, line));
  }
  // The reader needs one entry for each column of the input, kSkippedName among them, to know
  // which values to drop.
  reader.set_columns(fields, columns);
  // Positions 2, kSkippedName, 0 for the names a, b, c give the fields 2, 0 and the skipped name
  // b. Indexing names by column holds because map_columns has refused a count above the names
  // kept.
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (columns[c] == kSkippedName) {
      mapped.skipped.push_back(header->names[c]);
    } else {
      mapped.fields.push_back(columns[c]);
    }
  }
  return mapped;
}

}  // namespace tab
