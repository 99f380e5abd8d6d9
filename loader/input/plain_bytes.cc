/*
 * Finds how many leading bytes can be taken unchanged, testing whole blocks for stop bytes and
 * leaving the rest to the byte loop.
 */
#include "loader/input/plain_bytes.h"

#include "common/byte_blocks.h"

namespace tab {

std::size_t plain_bytes_bytewise(std::string_view bytes, bool quoting) {
  std::size_t i = 0;
  while (i < bytes.size() && !ends_plain_bytes(bytes[i], quoting)) ++i;
  // With no stop byte this is the full size; "ab,c" gives 2 unquoted, 4 while quoting.
  return i;
}

std::size_t plain_bytes(std::string_view bytes, bool quoting) {
  // While quoting, a comma is plain: the sixth compare tests LF again.
  const char comma = quoting ? '\n' : kSeparator;
  return first_stop<FastBlock>(
      bytes,
      [=](const FastBlock& x) {
        // These compares must match ends_plain_bytes, or block and bytewise results would differ.
        const auto line_end = x.equal('\n') | x.equal('\r');
        const auto marks = x.equal(kQuote) | x.equal(kEscape);
        return (line_end | marks) | (x.equal(comma) | x.equal('\0'));
      },
      [=](std::string_view rest) { return plain_bytes_bytewise(rest, quoting); });
}

}  // namespace tab
