/*
 * Reads and checks the fixed-size header of a database, failing with messages that do not name the
 * file.
 */
#include "dumper/header_check.h"

#include "dumper/messages.h"

namespace tab {

DatabaseHeader read_database_header(ByteFile& db) {
  char bytes[kDatabaseHeaderSize];
  // A file shorter than the signature counts as no database, not as a read error.
  if (read_database(db, 0, bytes, 4) < 4 || std::string_view(bytes, 4) != kSignature) {
    dumper_fail("not a valid database");
  }
  if (read_database(db, 4, bytes + 4, kDatabaseHeaderSize - 4) < kDatabaseHeaderSize - 4) {
    dumper_fail("read error");
  }
  DatabaseHeader header = DatabaseHeader::from(std::string_view(bytes, sizeof bytes));
  if (!header.version_ok()) dumper_fail("wrong version of database format");
  return header;
}

}  // namespace tab
