/*
 * Opens the database by name, locks it without waiting, and hands it out once the name is seen to
 * lead to the locked file. The status taken from the open descriptor serves that check and, later,
 * the comparison that refuses a derived name.
 */
#include "loader/files/locked_database.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "loader/files/derived_files.h"
#include "loader/run/messages.h"

namespace tab {

namespace {

constexpr int kOpenAttempts = 10;

}  // namespace

LockedDatabase lock_database(const std::string& name) {
  LockedDatabase db;
  struct stat& st = db.status;
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    // O_NONBLOCK: a FIFO without a writer must not block the open; it is
    // refused below. Reads of a regular file ignore the flag.
    Fd fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    const std::string cant_read = "can't read database: " + name;
    if (!fd.valid()) loader_fail_errno(0, cant_read, errno);
    if (::fstat(fd.get(), &st) != 0) loader_fail_errno(0, cant_read, errno);
    if (S_ISDIR(st.st_mode)) loader_fail_errno(0, cant_read, EISDIR);
    if (!S_ISREG(st.st_mode)) loader_fail(0, cant_read + ": not a regular file");
    // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK, so a second run ends with
    // a message instead of waiting.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) loader_fail(0, "database " + name + " is in use by another run");
      loader_fail_errno(0, "can't lock database " + name, errno);
    }
    struct stat by_name;
    // The lock belongs to the opened file, not to its name. If the name now leads to another file
    // or to none, the next attempt opens it again.
    if (::stat(name.c_str(), &by_name) == 0 && same_file(st, by_name)) {
      db.access = read_access(fd.get(), name);
      db.fd = std::move(fd);
      return db;
    }
  }
  loader_fail(0, "database " + name + " keeps being replaced");
}

void refuse_if_database(const std::string& derived, const LockedDatabase& db) {
  struct stat st;
  // lstat looks at a symbolic link itself, so a link that merely points to the database is not
  // refused. A name that does not exist passes.
  if (::lstat(derived.c_str(), &st) == 0 && same_file(st, db.status)) {
    loader_fail(0, derived + " is the database file itself");
  }
}

}  // namespace tab
