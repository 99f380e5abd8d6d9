// tabspill: writes the field names and data records of a database as text.
#pragma once

#include <cstdint>

#include "common/byte_file.h"
#include "common/output.h"
#include "dumper/command_line.h"

namespace tab {

// Dumps the database read from `db`, or only its header line: text to
// `out`, warnings to `warn`.
// Throws tab::Error with the fatal message; what was written before the
// error has been flushed to `out`.
void dump_database(const DumpOptions& options, ByteFile& db, Output& out, Output& warn);

// Writes the survey of the database read from `db` (tabspill --info),
// `size` bytes long, as text or as JSON, to `out`. On a damaged database
// the survey of what lies before the damage is written, then the damage
// is thrown as tab::Error with its fatal message.
void write_survey(const DumpOptions& options, ByteFile& db, std::uint64_t size, Output& out);

// Opens options.database and writes what options.output asks for, or
// writes the text that options.info asks for to `out`.
void run_tabspill(const DumpOptions& options, Output& out, Output& warn);

}  // namespace tab
