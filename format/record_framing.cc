/*
 * Tells from the header's index offset alone whether the stream lost its tail.
 */
#include "format/record_framing.h"

namespace tab {

bool cut_before_index(const DatabaseHeader& header, std::uint64_t end) {
  return header.index_offset() != 0 && header.index_offset() >= end;
}

}  // namespace tab
