// Text with the dumper's line wrapping undone.
#pragma once

#include <string>
#include <string_view>

namespace tab::fuzz {

// Removes every continuation: a backslash that does not belong to an
// escape, followed by a line feed.
inline std::string join_continuations(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      if (s[i + 1] != '\n') out.append(s.substr(i, 2));
      ++i;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

}  // namespace tab::fuzz
