// The database header as the dumper checks it before reading any record.
#pragma once

#include "dumper/record_stream.h"
#include "format/layout.h"

namespace tab {

// Reads the 29 header bytes and checks the signature and the version;
// throws tab::Error with "tabspill: not a valid database", "tabspill: read
// error" or "tabspill: wrong version of database format", each followed by
// ": <name of db>". The records start right after the header.
DatabaseHeader read_database_header(ByteFile& db);

}  // namespace tab
