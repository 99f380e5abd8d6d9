// Turns every line after the header line into NOTE records and one DATA
// record of the new database.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/field.h"
#include "loader/category_list.h"
#include "loader/run_state.h"

namespace tab {

// Encodes one line into a DATA body: a fixed part of E + 1 bytes, zero but
// for the empty forms of the fields no column names, then the texts. `notes` holds, per column, the
// number of the NOTE record written for a note value. Category values are added to `categories`.
// Throws the loader's time and date messages.
void encode_body(const std::vector<FieldDef>& fields, std::size_t fixed_end,
                 const std::vector<std::size_t>& columns, const std::vector<std::string>& values,
                 const std::vector<std::uint16_t>& notes, CategoryList& categories, long line,
                 std::string& body);

// Reads and writes records until the input ends.
void load_records(LoaderRun& run);

}  // namespace tab
