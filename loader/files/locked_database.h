// The database of a load, open and exclusively locked for the whole run,
// and the refusal of a name beside it that is the database itself.
#pragma once

#include <sys/stat.h>

#include <string>

#include "common/fd.h"
#include "loader/files/file_access.h"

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

// Refuses a derived name that is the database itself (a database named
// x.new or x.bak), which removing that name would destroy.
void refuse_if_database(const std::string& derived, const LockedDatabase& db);

}  // namespace tab
