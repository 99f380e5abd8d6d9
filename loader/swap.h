// Swapping the finished new file in for the database, keeping the old
// database as the backup (or, without a backup, removing it).
#pragma once

#include <string>
#include <vector>

#include "common/output.h"
#include "loader/file_access.h"

namespace tab {

struct SwapFiles {
  std::string database;
  std::string new_name;
  std::string backup_name;
  // The database, open for reading: where it cannot be linked, its
  // second name is a copy of it, with its access.
  int database_fd = -1;
  FileAccess database_access;
  // The new file this run wrote, still open and locked: only that file is
  // renamed over the database.
  int new_file_fd = -1;
};

// Swaps files.new_name in for files.database. Until the swap is made
// durable every failure undoes what was done, so a failed run leaves the
// database and any old backup as they were; failures throw loader messages
// at input line `line`. What fails after the load was complete is written
// to `warn` as a warning.
void swap_in_new_file(const SwapFiles& files, bool keep_backup, long line, Output& warn);

}  // namespace tab
