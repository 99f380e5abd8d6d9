#include "loader/value_reader.h"

#include <algorithm>

namespace tab {

std::optional<ValueReader::HeaderLine> ValueReader::read_header_line() {
  HeaderLine header;
  set_value_limit(kMaxHeaderColumns);
  if (read_line()) {
    header.count = value_count();
    const std::size_t kept = std::min(count_, limit_);
    header.names.reserve(kept);
    // The texts move out: the values are filled anew for every line.
    for (std::size_t c = 0; c < kept; ++c) {
      header.names.push_back(values_[c].take_text());
    }
  }
  set_value_limit(static_cast<std::size_t>(-1));
  return header;
}

}  // namespace tab
