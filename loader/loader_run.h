// The tabfill run: derived file names and the phases in order, from
// locking the database to the swap.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/byte_source.h"
#include "common/output.h"
#include "loader/command_line.h"
#include "loader/copy_pass.h"
#include "loader/database_writer.h"
#include "loader/locked_database.h"
#include "loader/record_sink.h"
#include "loader/value_reader.h"

namespace tab {

struct DerivedNames {
  std::string new_name;
  std::string backup_name;
};
// PHONES.DAT gives PHONES.new and PHONES.bak, data.d/list gives
// data.d/list.new and data.d/list.bak.
DerivedNames derive_names(const std::string& database);

// Refuses, before any file is created or removed, a database the loader
// cannot load (check_database_header) and names beside it that the load
// may not replace: derived names that are the database itself, a backup
// (or its second name, <backup>.tmp) that is not a database file.
void check_database(const LockedDatabase& database, const std::string& name,
                    const DerivedNames& names);

// Creates the new file `names.new_name` (claim_new_file) with the
// database's access (give_access), refuses while another run that shares
// the name is still in its swap (refuse_if_held on the backup's second
// name), and copies the locked database into it.
CopiedDatabase copy_into_new_file(const LockedDatabase& database, const LoaderOptions& options,
                                  const DerivedNames& names, DatabaseWriter& writer);

// The input file, open for reading (none: standard input); refuses an
// input that is one of the files the load replaces.
Fd open_input(const LoaderOptions& options, const DerivedNames& names);

// The reader of the input's values, over `source` (the input opened by
// open_input): the one place that picks the form of a load and of a check,
// the native text, CSV or JSON Lines. Throws the message for an unknown
// character set.
std::unique_ptr<ValueReader> input_reader(const LoaderOptions& options, ByteSource& source);

// Maps the header line of `reader` to the copied fields, turns every
// further line into records and finishes the new database through `sink`.
// Returns the next free record numbers after the loaded records.
RecordNumbers load_lines(ValueReader& reader, CopiedDatabase copied, RecordSink& sink);

// Runs tabfill, or writes the text that options.info asks for to `out`;
// throws tab::Error with the message of a fatal error. The warnings of a
// complete run (things that failed after the load was complete) go to
// `warn` as they happen.
void run_loader(const LoaderOptions& options, Output& out, Output& warn);

}  // namespace tab
