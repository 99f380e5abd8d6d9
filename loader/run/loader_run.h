// The tabfill run: the prepared load (prepared_load.h) read into the new
// file, which is then swapped in for the database.
#pragma once

#include <string>
#include <vector>

#include "common/output.h"
#include "loader/copy/copied_database.h"
#include "loader/newfile/database_writer.h"
#include "loader/run/command_line.h"
#include "loader/run/prepared_load.h"

namespace tab {

// What the lines of a load gave.
struct LoadedLines {
  RecordNumbers next;  // the next free record numbers after the loaded records
  // The warnings of the names of the input (name_warnings.h).
  std::vector<std::string> warnings;
};

// Maps the header line of the load's reader to the copied fields, turns
// every further line into records and finishes the new database. An input
// of a form without a header line that holds no record is refused
// (refuse_if_no_records).
LoadedLines load_lines(PreparedLoad<DatabaseWriter>& load);

// Runs tabfill, or writes the text that options.info asks for to `out`;
// throws tab::Error with the message of a fatal error. The warnings go to
// `warn`: those of the names of the input once it is read, then those of
// things that failed after the load was complete, as they happen.
void run_loader(const LoaderOptions& options, Output& out, Output& warn);

}  // namespace tab
