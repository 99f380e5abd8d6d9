// Copying the database into the new file: its header, field definitions
// and every other record to keep, learning the fields, the categories and
// the next free record numbers on the way.
#pragma once

#include <string>

#include "common/byte_source.h"
#include "loader/copy/copied_database.h"
#include "loader/newfile/record_sink.h"

namespace tab {

// Reads the header of the database open on `fd` (without moving the
// descriptor's offset) and refuses a database the loader cannot load, so
// that this is known before any file is created or removed. The header is
// refused here only: copy_database trusts it.
void check_database_header(int fd, const std::string& name);

// Reads the database from `database` (`name` in messages), whose header
// check_database_header let through: hands the header and every record to
// keep to `sink` (the live NOTE and DATA records and the categories only
// when appending; the viewpoint table emptied), and refuses a database
// whose records it cannot load, or that is cut short (inside a record, or
// at a record boundary before its index table: format/record_framing.h),
// with a loader message at line 0. The stream is read once, as it is
// copied: a cut is found after the sink has taken the new file.
CopiedDatabase copy_database(ByteSource& database, const std::string& name, bool append,
                             RecordSink& sink);

}  // namespace tab
