// Copying the database into the new file (its header, field definitions
// and every other record to keep), and finishing the new file.
#pragma once

#include <string_view>

#include "loader/run_state.h"

namespace tab {

// Opens and locks the database, creates the new file, checks and copies
// the header and copies the records; fills the field table, E, the
// category list and the next NOTE and DATA numbers.
void copy_database(LoaderRun& run);

// Writes the CATEGORY record, the index table and the type first table,
// rewrites the header, then flushes, syncs and closes the new file.
void finish_database(LoaderRun& run);

}  // namespace tab
