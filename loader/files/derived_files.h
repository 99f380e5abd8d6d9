// The files tabfill makes beside a database: the new file and the backup
// (and the backup's temporary second name). A name of these may hold a
// file of an earlier run, which is replaced, but never a file of the user
// or of another run that is going on.
#pragma once

#include <sys/stat.h>

#include <string>

#include "common/fd.h"

namespace tab {

inline bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Refuses (tab::Error at line counter 0) to go on when `name` holds a file
// that tabfill did not make: anything but a regular file that is empty or
// begins with the database signature. A missing file is fine.
void check_replaceable(const std::string& name);

// What claim_new_file would refuse, found without creating or removing
// anything: a file under `name` that another run holds (found by a lock
// taken without waiting and released at once), that tabfill did not make
// or that the sticky bit keeps this run from removing, and a directory in
// which the file cannot be created.
void check_claimable(const std::string& name);

// Refuses a file under `name` that the run is to remove or rename over
// when the sticky bit of its directory keeps it from that: there only the
// file's owner, the directory's owner and a privileged user may. `what`
// begins the message, as the refused call would begin it: "<what>:
// Operation not permitted (<directory> is a sticky directory and <name> is
// another user's)". A missing file is fine.
void refuse_if_sticky(const std::string& name, const std::string& what);

// The directory that holds `path`: "." for a bare name.
std::string directory_of(const std::string& path);

// Takes `name` as this run's new file and returns it open for writing,
// empty, mode 0600 and exclusively locked; the lock is held as long as
// the descriptor (or a duplicate of it) stays open, so another run, even
// one on a database of the same base name, refuses with "<name> is in use
// by another run" instead of removing it. A file of an earlier run under
// the name is removed first (check_replaceable); the new file is created
// afresh, never through a link.
Fd claim_new_file(const std::string& name);

// Refuses with "<name> is in use by another run" when `name` is a file
// that another run holds locked: the second name of the old database that
// a run which shares our new file's name keeps until its swap is done (a
// link to its locked database, or its locked copy). Our own database
// under that name, left by a run that was killed, is not another's.
void refuse_if_held(const std::string& name, const struct stat& own_database);

// Whether `name` still names the file open on `fd`.
bool names_file(const char* name, int fd);

// Removes `name` when it still names the file open on `fd`, a file this
// run created and holds locked: no other run replaces a file while it is
// held, so the name cannot come to hold another's file in between. Calls
// only lstat, fstat and unlink, so a signal handler may call it too.
void remove_held_file(const char* name, int fd);

}  // namespace tab
