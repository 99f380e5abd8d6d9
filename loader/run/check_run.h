// tabfill --check: every phase of a load, from locking the database to
// finishing the new file, run against a writer that discards, and going
// on after a refused line so that every bad line is reported in one run.
// The encoding is the load's own code, so what the check accepts a load
// accepts.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/output.h"
#include "loader/newfile/discarding_writer.h"
#include "loader/run/command_line.h"
#include "loader/run/prepared_load.h"

namespace tab {

// The lines a check refused and the records it would load. The message of
// a refused line is written as it is found, as a load gives it, for the
// first kMaxLineMessages refused lines.
class CheckTally {
 public:
  static constexpr std::size_t kMaxLineMessages = 100;

  explicit CheckTally(Output& messages) : messages_(messages) {}

  void refuse(const std::string& message);
  void count_record() { ++records_; }
  // The input lines read so far, for the closing lines.
  void set_lines(long lines) { lines_ = lines; }

  // "tabfill(N): K more lines refused", when messages were held back.
  void write_held_back() const;
  // "tabfill(N): R records would be loaded, K lines refused".
  void write_summary() const;

  std::size_t refused() const { return refused_; }
  std::size_t records() const { return records_; }
  long lines() const { return lines_; }

 private:
  Output& messages_;
  std::size_t refused_ = 0;
  std::size_t records_ = 0;
  long lines_ = 0;
};

// Maps the header line of the load's reader and encodes every further line
// as a load does, handing the records of every line that passes to the
// sink, finishes through the sink and closes the input. A refused line goes
// to `tally` and the check reads on; an error that ends a load as a whole
// is thrown. Returns the warnings of the names of the input that a load
// gives (name_warnings.h), for the records that pass.
std::vector<std::string> check_input(PreparedLoad<DiscardingWriter>& load, CheckTally& tally);

// Checks options.input against options.database (in append mode with -a)
// and writes nothing but its messages to `messages` and the warnings of a
// load to `warn`, before the summary: no new file, no backup, the lock
// released at the end. Returns whether a load would succeed; an error that
// would end the load as a whole is thrown, after the messages of the lines
// refused before it.
bool run_check(const LoaderOptions& options, Output& messages, Output& warn);

}  // namespace tab
