#include "loader/files/file_access.h"

#include <grp.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "format/error.h"
#include "loader/files/privileges.h"
#include "loader/run/messages.h"

namespace tab {

namespace {

constexpr const char* kAclAttribute = "system.posix_acl_access";

// File systems without ACLs, and files without one.
bool no_acl(int e) {
  return e == ENODATA || e == ENOTSUP || e == EOPNOTSUPP;
}

std::string group_name(gid_t gid) {
  if (const struct group* g = ::getgrgid(gid)) return g->gr_name;
  return std::to_string(gid);
}

// Refuses a file that could not get the group of `of` (the failure `e`)
// when that group's bits grant more than those for others: the file would
// let the user's own group in and keep the database's group out.
void refuse_lost_group(const FileAccess& of, const std::string& database, int e) {
  const mode_t group_bits = (of.mode >> 3) & 07;
  const mode_t other_bits = of.mode & 07;
  if ((group_bits & ~other_bits) != 0) {
    throw Error(
        with_system_error("can't keep the group " + group_name(of.group) + " of " + database, e));
  }
}

}  // namespace

FileAccess read_access(int fd, const std::string& name) {
  struct stat st;
  if (::fstat(fd, &st) != 0) loader_fail_errno(0, "can't read database: " + name, errno);
  FileAccess a{st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777), {}};
  // The size is asked first; an ACL that grows in between is read again.
  for (;;) {
    ssize_t size = ::fgetxattr(fd, kAclAttribute, nullptr, 0);
    if (size < 0 && no_acl(errno)) return a;
    if (size < 0) loader_fail_errno(0, "can't read the ACL of " + name, errno);
    a.acl.resize(static_cast<std::size_t>(size));
    ssize_t got = ::fgetxattr(fd, kAclAttribute, a.acl.data(), a.acl.size());
    if (got >= 0) {
      a.acl.resize(static_cast<std::size_t>(got));
      return a;
    }
    if (errno != ERANGE) loader_fail_errno(0, "can't read the ACL of " + name, errno);
  }
}

void give_access(const FileAccess& of, const std::string& database, int fd,
                 const std::string& name) {
  mode_t mode = of.mode;
  if (::fchown(fd, of.owner, of.group) != 0) {
    mode &= ~static_cast<mode_t>(S_ISUID);
    if (::fchown(fd, static_cast<uid_t>(-1), of.group) != 0) {
      refuse_lost_group(of, database, errno);
      mode &= ~static_cast<mode_t>(S_ISGID);
    }
  }
  if (::fchmod(fd, mode) != 0) {
    throw Error(with_system_error("can't set the permissions of " + name, errno));
  }
  // Last: setting the ACL sets the group bits of the mode to its mask.
  if (!of.acl.empty()) {
    if (::fsetxattr(fd, kAclAttribute, of.acl.data(), of.acl.size(), 0) != 0) {
      throw Error(with_system_error("can't copy the ACL of " + database + " to " + name, errno));
    }
  } else if (::fremovexattr(fd, kAclAttribute) != 0 && !no_acl(errno)) {
    throw Error(with_system_error("can't remove the inherited ACL of " + name, errno));
  }
}

void check_group_givable(const FileAccess& of, const std::string& database,
                         const std::string& directory) {
  if (may_give_any_group() || in_group(of.group)) return;
  // A directory with the set-group-ID bit gives its group to new files.
  struct stat dir;
  if (::stat(directory.c_str(), &dir) == 0 && (dir.st_mode & S_ISGID) != 0 &&
      dir.st_gid == of.group) {
    return;
  }
  at_line(0, [&] { refuse_lost_group(of, database, EPERM); });
}

}  // namespace tab
