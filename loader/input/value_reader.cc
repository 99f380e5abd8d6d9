#include "loader/input/value_reader.h"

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
  set_value_limit(kNoLimit);
  return header;
}

void ValueReader::set_columns(const std::vector<FieldDef>& fields,
                              const std::vector<std::size_t>& columns) {
  skipped_.clear();
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (columns[c] == kSkippedName) skipped_.push_back(c);
  }
  take_columns(fields, columns);
}

void ValueReader::drop_values_of_skipped_columns() {
  const std::size_t read = std::min(count_, limit_);
  std::size_t kept = 0;
  std::size_t skip = 0;
  line_cut_short_ = false;
  for (std::size_t c = 0; c < read; ++c) {
    if (skip < skipped_.size() && skipped_[skip] == c) {
      ++skip;
      continue;
    }
    // Swapped, not moved: each value keeps its buffer from line to line.
    if (kept != c) std::swap(values_[kept], values_[c]);
    line_cut_short_ = line_cut_short_ || values_[kept].cut_short();
    ++kept;
  }
  // Fewer values than columns stay fewer than the columns kept, more stay
  // more.
  count_ = count_ > skipped_.size() ? count_ - skipped_.size() : 0;
}

}  // namespace tab
