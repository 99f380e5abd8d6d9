/*
 * Reads the header at the start of a database in two steps, so that the signature is judged before
 * the other bytes.
 */
#include "dumper/database_header.h"

#include "dumper/messages.h"

namespace tab {

DatabaseHeader read_database_header(ByteFile& db) {
  char bytes[kDatabaseHeaderSize];
  if (read_database(db, 0, bytes, 4) < 4 || std::string_view(bytes, 4) != kSignature) {
    database_fail("not a valid database", db.name());
  }
  // A file with the right signature that ends inside the header stops here.
  if (read_database(db, 4, bytes + 4, kDatabaseHeaderSize - 4) < kDatabaseHeaderSize - 4) {
    database_fail("read error", db.name());
  }
  DatabaseHeader header = DatabaseHeader::from(std::string_view(bytes, sizeof bytes));
  if (!header.version_ok()) database_fail("wrong version of database format", db.name());
  return header;
}

}  // namespace tab
