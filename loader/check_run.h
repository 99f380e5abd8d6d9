// tabfill --check: every phase of a load, from locking the database to
// finishing the new file, run against a writer that discards, and going
// on after a refused line so that every bad line is reported in one run.
// The encoding is the load's own code, so what the check accepts a load
// accepts.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "loader/command_line.h"
#include "loader/copy_pass.h"
#include "loader/record_sink.h"
#include "loader/value_reader.h"

namespace tab {

struct CheckReport {
  // Messages are kept for the first this many refused lines.
  static constexpr std::size_t kMaxLineMessages = 100;

  std::vector<std::string> messages;  // one per refused line, as a load gives it
  std::size_t refused = 0;            // lines refused
  std::size_t records = 0;            // record lines a load would take
  long lines = 0;                     // input lines read
  // The message of an error that ends a load as a whole (the database,
  // the header line, a limit of the whole file), or "".
  std::string fatal;

  bool passed() const { return refused == 0 && fatal.empty(); }
  void refuse(const std::string& message);
  // The lines for standard error: the kept messages; "tabfill(N): K more
  // lines refused" when there were more; then the fatal message, or the
  // summary "tabfill(N): R records would be loaded, K lines refused".
  std::vector<std::string> lines_to_print() const;
};

// Maps the header line of `reader` and encodes every further line as a
// load does, handing the records of every line that passes to `sink`, and
// finishes through `sink`. A refused line goes into `report` and the check
// reads on; an error that ends a load as a whole is thrown.
void check_lines(ValueReader& reader, CopiedDatabase copied, RecordSink& sink, CheckReport& report);

// Checks options.input against options.database (in append mode with -a)
// and writes nothing: no new file, no backup, the lock released at the
// end. Every error ends up in the report.
CheckReport run_check(const LoaderOptions& options);

}  // namespace tab
