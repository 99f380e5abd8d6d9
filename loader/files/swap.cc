#include "loader/files/swap.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "common/fd.h"
#include "format/error.h"
#include "loader/files/derived_files.h"

namespace tab {

namespace {

struct DirectorySync {
  int open_error = 0;  // the directory could not be opened
  int sync_error = 0;  // its fsync failed
};

// Syncs the directory, so that the renames in it are on disk. A directory
// that cannot be opened (one the user may write and search but not read,
// mode 0300) is the same case as a file system that cannot sync
// directories (fsync gives EINVAL): its renames are as durable as they get.
DirectorySync sync_directory(const std::string& dir) {
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return {errno, 0};
  if (::fsync(fd.get()) != 0 && errno != EINVAL) return {0, errno};
  return {};
}

// The backup's second name, which holds the old database during the swap.
std::string second_name(const std::string& backup_name) {
  return backup_name + ".tmp";
}
std::string cant_rename(const std::string& from, const std::string& to) {
  return "can't rename " + from + " to " + to;
}
std::string cant_remove(const std::string& name) {
  return "can't remove " + name;
}

bool links_impossible(int e) {
  return e == EPERM || e == EMLINK || e == EXDEV || e == ENOTSUP || e == EOPNOTSUPP || e == ENOSYS;
}

// Swaps the new file in for the database. Until the swap is made durable
// every failure undoes what was done, so a failed run leaves the database
// and any old backup as they were, and the database name holds a complete
// database at every instant:
//   1. the old database gets a second name, <backup>.tmp: a hard link, or
//      where links are impossible a copy, written and synced;
//   2. the new file, checked to be the one this run wrote, is renamed over
//      the database name, in one step, and the directory synced: from here
//      the load is complete;
//   3. keep backup: <backup>.tmp is renamed over the backup name;
//      -n: the second name and any old backup are removed.
// A failure of 2, or of the rename in 3, renames the old database back.
// What fails after the load is complete is a warning, not an error: the
// database holds the loaded records and a second run would load them twice.
class Swap {
 public:
  Swap(const SwapFiles& files, bool keep_backup, const SwapWarning& warn)
      : files_(files),
        keep_backup_(keep_backup),
        db_(files.database),
        old_(second_name(files.backup_name)),
        dir_(directory_of(db_)),
        warn_(warn) {}

  void run() {
    unlink_or_fail(old_);
    if (::link(db_.c_str(), old_.c_str()) != 0) {
      int e = errno;
      if (!links_impossible(e)) fail("can't link " + db_ + " to " + old_, e);
      copy_old_database();
    }
    if (!names_file(files_.new_name.c_str(), files_.new_file_fd)) {
      ::unlink(old_.c_str());
      throw Error(files_.new_name + " has been replaced since this run created it");
    }
    if (::rename(files_.new_name.c_str(), db_.c_str()) != 0) {
      int e = errno;
      ::unlink(old_.c_str());
      fail(cant_rename(files_.new_name, db_), e);
    }
    sync_or_undo();
    if (keep_backup_) {
      if (::rename(old_.c_str(), files_.backup_name.c_str()) != 0) {
        undo(cant_rename(old_, files_.backup_name), errno);
      }
    } else {
      // The second name last: while it is there, no other run that shares
      // the names starts its swap.
      unlink_or_warn(files_.backup_name);
      unlink_or_warn(old_);
    }
    sync_or_warn();
  }

 private:
  // A failed sync of the directory undoes the swap; a directory that
  // cannot be opened only gets a warning, once.
  void sync_or_undo() {
    DirectorySync s = sync_directory(dir_);
    if (s.sync_error != 0) undo("can't sync directory " + dir_, s.sync_error);
    if (s.open_error != 0) warn_unsynced(s.open_error);
  }
  void sync_or_warn() {
    DirectorySync s = sync_directory(dir_);
    if (int e = s.sync_error != 0 ? s.sync_error : s.open_error; e != 0) warn_unsynced(e);
  }
  void warn_unsynced(int e) {
    if (!unsynced_warned_) warn("can't sync directory " + dir_, e);
    unsynced_warned_ = true;
  }

  // Where the file system has no hard links, or the user may not link a
  // file of another owner, the second name is a copy of the old database.
  // A failed copy is removed.
  void copy_old_database() {
    Fd out(::open(old_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.valid()) fail("can't create " + old_, errno);
    try {
      // Locked like the database a link would name, until the swap is done.
      if (::flock(out.get(), LOCK_EX | LOCK_NB) != 0) fail("can't lock " + old_, errno);
      give_access(files_.database_access, db_, out.get(), old_);
      if (int e = copy_bytes(out.get()); e != 0) fail("can't copy " + db_ + " to " + old_, e);
      if (::fsync(out.get()) != 0) fail("can't sync " + old_, errno);
    } catch (const Error&) {
      ::unlink(old_.c_str());
      throw;
    }
    copy_ = std::move(out);
  }

  // Copies the database from its start; 0 or the errno value of a failure.
  int copy_bytes(int out) {
    std::string buffer(std::size_t{1} << 16, '\0');
    for (off_t at = 0;;) {
      ssize_t n = ::pread(files_.database_fd, buffer.data(), buffer.size(), at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) return 0;
      if (int e = write_all(out, std::string_view(buffer.data(), static_cast<std::size_t>(n)));
          e != 0) {
        return e;
      }
      at += n;
    }
  }

  // Puts the old database back under its name and fails.
  [[noreturn]] void undo(const std::string& what, int e) {
    if (::rename(old_.c_str(), db_.c_str()) != 0) {
      fail(what + "; the old database is left as " + old_, e);
    }
    sync_directory(dir_);
    fail(what, e);
  }

  void unlink_or_fail(const std::string& name) {
    if (::unlink(name.c_str()) != 0 && errno != ENOENT) fail(cant_remove(name), errno);
  }
  void unlink_or_warn(const std::string& name) {
    if (::unlink(name.c_str()) != 0 && errno != ENOENT) warn(cant_remove(name), errno);
  }
  [[noreturn]] void fail(const std::string& what, int e) {
    throw Error(with_system_error(what, e));
  }
  void warn(const std::string& what, int e) { warn_(with_system_error(what, e)); }

  const SwapFiles& files_;
  const bool keep_backup_;
  const std::string& db_;
  const std::string old_;
  const std::string dir_;
  const SwapWarning& warn_;
  bool unsynced_warned_ = false;
  Fd copy_;  // the copied second name, open and locked
};

}  // namespace

void swap_in_new_file(const SwapFiles& files, bool keep_backup, const SwapWarning& warn) {
  Swap(files, keep_backup, warn).run();
}

void check_swap_permitted(const std::string& database, const std::string& new_name,
                          const std::string& backup_name, bool keep_backup) {
  const std::string old = second_name(backup_name);
  refuse_if_sticky(database, cant_rename(new_name, database));
  refuse_if_sticky(old, cant_remove(old));
  if (keep_backup) refuse_if_sticky(backup_name, cant_rename(old, backup_name));
}

}  // namespace tab
