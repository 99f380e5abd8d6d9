// A database given by a symbolic link is loaded where the link leads: the
// new file and the backup are made beside the file itself and the swap
// replaces it there, leaving the link as it is.
#pragma once

#include <string>

namespace tab {

// The name of the file that `name` leads to: each symbolic link in its
// last part replaced by the link's target (read relative to the link's
// directory), at most 40 times. A name that is not a link, or a link that
// cannot be read, is returned as it is; opening it reports the error. So
// is the name given when a target names no file while the name opens (a
// link of /proc to a pipe or a deleted file).
std::string follow_links(std::string name);

}  // namespace tab
