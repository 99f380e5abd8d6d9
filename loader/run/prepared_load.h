// The steps a load and a check of its input both take, in one order and
// written once, from the names given to the copied database: the links of
// the database followed, the names beside it derived, the database locked
// and checked, the input opened and its reader made, the new file taken
// and the database copied into the record sink. The sink is the only
// difference: a load writes the new file (DatabaseWriter), a check
// discards (DiscardingWriter) and so takes no file, refusing only what
// taking it would refuse.
#pragma once

#include <memory>
#include <string>

#include "common/byte_source.h"
#include "common/fd.h"
#include "common/output.h"
#include "loader/copy/copied_database.h"
#include "loader/files/locked_database.h"
#include "loader/input/value_reader.h"
#include "loader/run/command_line.h"

namespace tab {

struct DerivedNames {
  std::string new_name;
  std::string backup_name;
};
// PHONES.DAT gives PHONES.new and PHONES.bak, data.d/list gives
// data.d/list.new and data.d/list.bak.
DerivedNames derive_names(const std::string& database);

// What the lines of a load need, once the database is copied into `sink`.
// The members are destroyed in the reverse of their order: the reader
// before its source, the input before the sink, and the sink (a writer
// removes a new file that was not swapped in) before the database's lock
// is released.
template <class Sink>
struct PreparedLoad {
  LoaderOptions options;  // as given, the database where its links lead
  DerivedNames names;
  LockedDatabase database;
  Sink sink;  // holds the copied records
  Fd input;   // the input file, open; none for standard input or bytes given
  std::unique_ptr<ByteSource> source;   // the bytes of the input
  std::unique_ptr<ValueReader> reader;  // over `source`, in the form of the options
  CopiedDatabase copied;
  // Standard input is a terminal: the records are typed, and end with the
  // terminal's end of input.
  bool typed = false;
};

// Takes the steps above for `options`, reading the input they name
// (none: standard input). Nothing is created or removed before the
// database, the names beside it and the input have been checked. Throws
// tab::Error with the loader message of the first refusal, at line 0.
template <class Sink>
PreparedLoad<Sink> prepare_load(const LoaderOptions& options);

// The same steps, the input read from `input` (bytes at hand, as a test
// gives them) instead of the file that the options name.
template <class Sink>
PreparedLoad<Sink> prepare_load(const LoaderOptions& options, std::unique_ptr<ByteSource> input);

// Tells on `notices`, once, before the first line is read, that the
// records are read from the terminal and how to end them, when they are.
template <class Sink>
void tell_if_typed(const PreparedLoad<Sink>& load, Output& notices);

// Closes the input file once its last line is read; a failure is refused
// at the line counter.
template <class Sink>
void close_input(PreparedLoad<Sink>& load);

}  // namespace tab
