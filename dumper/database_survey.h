// The survey of a database: one walk over its record stream that learns
// what tabspill --info reports and what the field listing builds on — the
// records by kind, the field definitions, the category names, the index
// entries a load would write, and the reasons tabfill refuses the whole
// database (format/acceptance.h, worded as tabspill words them). A damaged
// stream ends the walk: what was read before the damage is kept, and the
// damage is named.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_file.h"
#include "format/field.h"
#include "format/layout.h"

namespace tab {

// The records of the stream by kind. Records that are not deleted count by
// their kind, deleted ones of every kind but DATA in deleted_other.
struct RecordCounts {
  std::size_t data = 0;
  std::size_t deleted_data = 0;
  std::size_t note = 0;
  std::size_t fielddef = 0;
  std::size_t category = 0;
  std::size_t viewpoint = 0;
  std::size_t application = 0;  // of the types above 13, which the application owns
  std::size_t other = 0;        // of the types 0 to 13 not named above
  std::size_t deleted_other = 0;

  void add(const RecordHeader& h);
  bool operator==(const RecordCounts&) const = default;
};

struct DatabaseSurvey {
  DatabaseHeader header;
  RecordCounts records;
  // Every FIELDDEF record, deleted ones too, as tabfill reads them.
  std::vector<FieldDef> fields;
  // The names of the category list a load with -a starts from (the last
  // CATEGORY record: format/record_keeping.h), as stored: the body up to
  // its first zero byte, split at each ';'; empty names are left out.
  std::vector<std::string> categories;
  // The index table a load with -a that adds no record writes: the
  // database's own records as the load keeps them (format/record_keeping.h)
  // and its CATEGORY record.
  IndexEntryCounts index_entries;
  // Why tabfill refuses the whole database, each a sentence; empty when it
  // loads it. A damaged stream is refused by none of these reasons: the
  // rule of the field definitions is not applied to it.
  std::vector<std::string> database_refusals;
  // The fatal message for the damage that ended the stream
  // (RecordStream::damage), or "" when it was read whole.
  std::string damage;

  // Whether tabfill loads the database: no reason refuses it and the
  // stream was read whole.
  bool loadable() const { return database_refusals.empty() && damage.empty(); }
};

// Reads the header and the record stream. Throws tab::Error with the
// dumper's fatal messages for a file that is not a database of this format
// (see read_database_header) and for a failed read; damage of the stream
// is not thrown but kept in `damage`.
DatabaseSurvey survey_database(ByteFile& db);

// The entries of an index table that the format has room for, less those
// a load of the surveyed records writes; negative when it writes more,
// which a load refuses.
long free_index_entries(const DatabaseSurvey& survey);

}  // namespace tab
