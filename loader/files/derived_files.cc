#include "loader/files/derived_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "format/error.h"
#include "format/layout.h"
#include "loader/files/privileges.h"
#include "loader/run/messages.h"

namespace tab {

namespace {

constexpr int kClaimAttempts = 10;

// Opens an existing file of `name` without following a link or blocking
// on a FIFO; an invalid Fd when there is none. Refuses a name that cannot
// be opened, or is not a regular file, since it cannot be ours.
Fd open_existing(const std::string& name) {
  Fd fd(::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return fd;
    if (errno == ELOOP) loader_fail(0, name + " exists and is not a database file");
    loader_fail_errno(0, "can't read " + name, errno);
  }
  return fd;
}

// Refuses a file that is neither empty nor a database file.
void check_own(const std::string& name, int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) loader_fail_errno(0, "can't read " + name, errno);
  char head[kSignature.size()];
  ssize_t n = 0;
  if (S_ISREG(st.st_mode)) {
    do {
      n = ::pread(fd, head, sizeof head, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) loader_fail_errno(0, "can't read " + name, errno);
  }
  const bool empty = S_ISREG(st.st_mode) && n == 0;
  const bool database =
      n == static_cast<ssize_t>(sizeof head) && std::string_view(head, sizeof head) == kSignature;
  if (!empty && !database) loader_fail(0, name + " exists and is not a database file");
}

[[noreturn]] void refuse_new_file(const std::string& name, int e) {
  loader_fail_errno(0, "can't create .new file: " + name, e);
}

void lock_or_refuse(const std::string& name, int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return;
  if (errno == EWOULDBLOCK) loader_fail(0, name + " is in use by another run");
  loader_fail_errno(0, "can't lock " + name, errno);
}

// A file of an earlier run under the name of the new file, open on `fd`,
// that this run is to remove: refused while another run holds it, when
// tabfill did not make it, or when the sticky bit keeps us from removing
// it.
void check_stale(const std::string& name, int fd) {
  lock_or_refuse(name, fd);
  check_own(name, fd);
  refuse_if_sticky(name, "can't remove " + name);
}

}  // namespace

bool names_file(const char* name, int fd) {
  struct stat by_name, open;
  return ::lstat(name, &by_name) == 0 && ::fstat(fd, &open) == 0 && same_file(by_name, open);
}

void remove_held_file(const char* name, int fd) {
  if (names_file(name, fd)) ::unlink(name);
}

void refuse_if_sticky(const std::string& name, const std::string& what) {
  struct stat file, dir;
  const std::string directory = directory_of(name);
  if (::lstat(name.c_str(), &file) != 0 || ::stat(directory.c_str(), &dir) != 0) return;
  if ((dir.st_mode & S_ISVTX) == 0) return;
  const uid_t user = ::geteuid();
  if (file.st_uid == user || dir.st_uid == user || may_remove_any_file()) return;
  loader_fail(0, with_system_error(what, EPERM) + " (" + directory + " is a sticky directory and " +
                     name + " is another user's)");
}

void refuse_if_held(const std::string& name, const struct stat& own_database) {
  Fd fd = open_existing(name);
  if (!fd.valid()) return;
  struct stat st;
  if (::fstat(fd.get(), &st) == 0 && same_file(st, own_database)) return;
  lock_or_refuse(name, fd.get());
}

void check_replaceable(const std::string& name) {
  if (Fd fd = open_existing(name); fd.valid()) check_own(name, fd.get());
}

void check_claimable(const std::string& name) {
  // The lock of the probe goes with `stale`, at once.
  if (Fd stale = open_existing(name); stale.valid()) check_stale(name, stale.get());
  const std::string dir = directory_of(name);
  if (::access(dir.c_str(), W_OK | X_OK) != 0) refuse_new_file(name, errno);
}

std::string directory_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Each attempt removes what an earlier run left and creates the file; it
// starts over when another run created or removed the name in between.
// A run holds the lock on its new file from just after creating it, so a
// file found locked belongs to a run that is going on.
Fd claim_new_file(const std::string& name) {
  for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
    if (Fd stale = open_existing(name); stale.valid()) {
      check_stale(name, stale.get());
      if (!names_file(name.c_str(), stale.get())) continue;
      if (::unlink(name.c_str()) != 0 && errno != ENOENT) {
        loader_fail_errno(0, "can't remove " + name, errno);
      }
    }
    Fd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) {
      if (errno == EEXIST) continue;
      refuse_new_file(name, errno);
    }
    lock_or_refuse(name, fd.get());
    // Another run may have taken our file for a stale one and removed it
    // between the create and the lock.
    if (names_file(name.c_str(), fd.get())) return fd;
  }
  loader_fail(0, name + " is in use by another run");
}

}  // namespace tab
