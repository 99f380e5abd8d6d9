// Swapping the finished new file in for the database, keeping the old
// database as the backup (or, without a backup, removing it).
#pragma once

#include <functional>
#include <string>

#include "loader/files/file_access.h"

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

// Takes the text of a warning as it happens, for the caller to write with
// its line.
using SwapWarning = std::function<void(const std::string& text)>;

// Swaps files.new_name in for files.database. Until the swap is made
// durable every failure undoes what was done, so a failed run leaves the
// database and any old backup as they were; failures throw tab::Error with
// what failed, for the caller to give its line (at_line). What fails after
// the load was complete goes to `warn` as a warning.
void swap_in_new_file(const SwapFiles& files, bool keep_backup, const SwapWarning& warn);

// What the sticky bit of the directory would refuse the swap, found before
// any file is made, with the message of the step it would refuse
// (refuse_if_sticky): the database that the new file replaces, a second
// name left by an earlier run that is removed first, and with
// `keep_backup` the backup that the second name replaces. A loader
// message at line 0.
void check_swap_permitted(const std::string& database, const std::string& new_name,
                          const std::string& backup_name, bool keep_backup);

}  // namespace tab
