// Copying the database into the new file, and finishing the new file with
// the CATEGORY record, the index table and the rewritten header.
#pragma once

#include <string_view>

#include "loader/run_state.h"

namespace tab {

// Opens and locks the database, creates the new file, checks and copies
// the header and copies the records; fills the field table, E, the
// category list and the next NOTE and DATA numbers.
void copy_database(LoaderRun& run);

// Enters the record in the location index at the new file's position and
// writes its header and body; `what` is the message of a failed write.
void write_record(LoaderRun& run, const RecordHeader& h, std::string_view body,
                  std::string_view what);

// The header of a record tabfill writes itself; refuses a body that makes
// the record longer than its 16-bit length field allows.
RecordHeader new_record_header(const LoaderRun& run, std::uint8_t type, std::uint32_t number,
                               std::size_t body_length);

// Writes the CATEGORY record, the index table and the type first table,
// rewrites the header, then flushes, syncs and closes the new file.
void finish_database(LoaderRun& run);

}  // namespace tab
