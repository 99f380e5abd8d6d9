// Where the records of a load go: the new database, or (for a run that only
// checks its input) nowhere. The copy pass and the record builder encode
// every record the same way whichever sink takes it. A sink does not know
// the input line: it throws tab::Error with what failed alone, and the
// caller gives the message its line (at_line).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "format/layout.h"

namespace tab {

class RecordSink {
 public:
  virtual ~RecordSink() = default;

  // Takes the database header as read, before it is checked: a refused
  // database leaves a new file that holds just its header.
  virtual void write_header(const DatabaseHeader& header) = 0;
  // The header passed its checks: the record that the header itself
  // stands for takes its place in the index.
  virtual void index_header_record() = 0;

  // Takes one record: its header as written and its body. `what` is the
  // message of a failed write.
  virtual void write_record(const RecordHeader& h, std::string_view body,
                            std::string_view what) = 0;

  // No more records: takes the CATEGORY record's body and completes the
  // database.
  virtual void finish(std::string_view categories) = 0;
};

// Refuses a record of `type` whose body of `body_length` bytes makes it
// longer than its 16-bit length field allows. `body_cut_short` says that
// the body holds a value that was cut short: its real length is larger.
// Like a sink, it throws the refusal without the line.
void refuse_long_record(std::uint8_t type, std::size_t body_length, bool body_cut_short = false);

// The header of a record the loader writes itself; refuses a body that
// makes the record longer than its 16-bit length field allows, and a
// number above the highest record number; `body_cut_short` as above.
RecordHeader new_record_header(std::uint8_t type, std::uint32_t number, std::size_t body_length,
                               bool body_cut_short = false);

}  // namespace tab
