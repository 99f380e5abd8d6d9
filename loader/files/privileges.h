// What this process may do to files beyond their permission bits, as the
// kernel decides it: give a file it made any group, or remove another
// user's file from a sticky directory. The load asks before it makes a
// file, and a check asks instead of making one, so that both refuse what
// the kernel would refuse later.
#pragma once

#include <sys/types.h>

namespace tab {

// Whether the process may give its files any owner and group (CAP_CHOWN).
bool may_give_any_group();

// Whether the process may remove or rename any user's file in a sticky
// directory (CAP_FOWNER).
bool may_remove_any_file();

// Whether `group` is the effective group of the process or one of its
// supplementary groups.
bool in_group(gid_t group);

}  // namespace tab
