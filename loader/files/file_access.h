// Who may use the database: owner, group, permission bits and access ACL,
// read from the database and given to each file that is to take its place
// (the new file, and a backup made by copying).
#pragma once

#include <sys/stat.h>

#include <string>

namespace tab {

struct FileAccess {
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;  // permission and set-id bits
  // The access ACL as the kernel stores it (the system.posix_acl_access
  // extended attribute); empty when the file has none beyond its mode.
  std::string acl;
};

// Reads the access of the open file `fd`, named `name` in messages;
// failures are loader messages at line 0.
FileAccess read_access(int fd, const std::string& name);

// Gives the file open on `fd` (named `name`, created by this run) the
// access `of` of the database `database`:
//   - the owner and group where permitted; when the owner cannot be kept
//     the group alone is tried. When not even the group can be kept and
//     the group bits grant more than the bits for others, the file would
//     let the user's own group in and keep the database's group out: that
//     is refused, naming the group;
//   - the permission bits, without a set-id bit whose owner or group was
//     not kept;
//   - the access ACL, which replaces one the file inherited from its
//     directory; an ACL that cannot be copied is refused.
// Refusals throw tab::Error with what failed, for the caller to give its
// line (at_line).
void give_access(const FileAccess& of, const std::string& database, int fd,
                 const std::string& name);

// What give_access would refuse, found without a file: the group of `of`
// that a file this run makes in `directory` cannot be given (the process
// may not give any group, is not in it, and the directory does not give
// it to its new files), where the group bits grant more than those for
// others. The refusal is give_access's, with the reason the kernel would
// give, as a loader message at line 0.
void check_group_givable(const FileAccess& of, const std::string& database,
                         const std::string& directory);

}  // namespace tab
