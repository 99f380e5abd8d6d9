#include "loader/files/link_target.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tab {

namespace {

constexpr int kMaxLinks = 40;

// The target of the link `name`, or "" when it cannot be read.
std::string read_link(const std::string& name, std::size_t size) {
  std::string target(size + 1, '\0');
  ssize_t n = ::readlink(name.c_str(), target.data(), target.size());
  if (n <= 0) return {};
  // A link that grew since lstat: read it again with room for it.
  if (static_cast<std::size_t>(n) == target.size()) return read_link(name, target.size() * 2);
  target.resize(static_cast<std::size_t>(n));
  return target;
}

}  // namespace

std::string follow_links(std::string name) {
  const std::string given = name;
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
    std::string target = read_link(name, static_cast<std::size_t>(st.st_size));
    if (target.empty()) return name;
    if (target[0] != '/') {
      const std::size_t slash = name.rfind('/');
      if (slash != std::string::npos) target = name.substr(0, slash + 1) + target;
    }
    // A link of /proc to a pipe, a socket or a deleted file names no path
    // ("pipe:[1234]"), yet the kernel opens it: keep the name given.
    if (::lstat(target.c_str(), &st) != 0 && ::stat(given.c_str(), &st) == 0) return given;
    name = std::move(target);
  }
  return name;
}

}  // namespace tab
