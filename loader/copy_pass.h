// Copying the database into the new file: its header, field definitions
// and every other record to keep, learning the fields, the categories and
// the next free record numbers on the way.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/byte_source.h"
#include "common/fd.h"
#include "format/field.h"
#include "format/layout.h"
#include "loader/category_list.h"
#include "loader/file_access.h"
#include "loader/record_sink.h"

namespace tab {

// The database, open and exclusively locked for as long as `fd` is open,
// and who may use it.
struct LockedDatabase {
  Fd fd;
  struct stat status {};
  FileAccess access;
};

// Opens the database `name` and takes an exclusive lock on it. Another run
// that replaced the database between our open and our lock leaves us a
// stale file: the name is opened again. A database that is not a regular
// file is refused; a FIFO without a writer does not block the open.
LockedDatabase lock_database(const std::string& name);

// Reads the header of the database open on `fd` (without moving the
// descriptor's offset) and refuses a database the loader cannot load, so
// that this is known before any file is created or removed. The header is
// refused here only: copy_database trusts it.
void check_database_header(int fd, const std::string& name);

// Refuses a derived name that is the database itself (a database named
// x.new or x.bak), which removing that name would destroy.
void refuse_if_database(const std::string& derived, const LockedDatabase& db);

// The next free NOTE and DATA record numbers.
struct RecordNumbers {
  std::uint32_t note = 0;
  std::uint32_t data = 0;
};

// What the copy pass learned of the database.
struct CopiedDatabase {
  std::vector<FieldDef> fields;       // in the order of their FIELDDEF records
  std::size_t empty_text_offset = 0;  // the zero byte every empty text points at
  // The database's categories when appending, else none yet; never empty
  // (";;" for none).
  CategoryList categories;
  RecordNumbers next;  // past the live records kept (0 and 0 unless appending)
};

// Reads the database from `database` (`name` in messages), whose header
// check_database_header let through: hands the header and every record to
// keep to `sink` (the live NOTE and DATA records and the categories only
// when appending; the viewpoint table emptied), and refuses a database
// whose records it cannot load with a loader message at line 0.
CopiedDatabase copy_database(ByteSource& database, const std::string& name, bool append,
                             RecordSink& sink);

}  // namespace tab
