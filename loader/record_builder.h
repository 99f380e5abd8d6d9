// Turns every line after the header line into NOTE records and one DATA
// record of the new database.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/field.h"
#include "loader/category_list.h"
#include "loader/copy_pass.h"
#include "loader/record_sink.h"
#include "loader/value_reader.h"

namespace tab {

// Encodes one line into a DATA body: a fixed part of empty_text_offset + 1 bytes, zero but
// for the empty forms of the fields no column names, then the texts.
// `notes` holds, per column, the number of the NOTE record written for a
// note value. Category values are added to `categories`. Throws the
// loader's time and date messages.
void encode_body(const std::vector<FieldDef>& fields, std::size_t empty_text_offset,
                 const std::vector<std::size_t>& columns, const std::vector<std::string>& values,
                 const std::vector<std::uint16_t>& notes, CategoryList& categories, long line,
                 std::string& body);

// Reads the record lines of `reader` (its header line already read) until
// the input ends; each becomes a NOTE record per note value and one DATA
// record, numbered from `next` and written through `sink`. `columns` holds
// the field table position of each column. Returns the next free numbers
// after the records written.
RecordNumbers load_records(ValueReader& reader, const std::vector<FieldDef>& fields,
                           std::size_t empty_text_offset, const std::vector<std::size_t>& columns,
                           CategoryList& categories, RecordNumbers next, RecordSink& sink);

}  // namespace tab
