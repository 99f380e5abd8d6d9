// The runs of value bytes that the line reader takes as they are: every
// byte but LF, CR, the quote, the backslash, the zero byte (where the text
// of a value ends) and, outside quotes, the comma. Both functions return
// the length of the run at the front of `bytes`.
#pragma once

#include <cstddef>
#include <string_view>

#include "format/value_text.h"

namespace tab {

// Whether `c` ends a run.
inline bool ends_plain_bytes(char c, bool quoting) {
  return c == '\n' || c == '\r' || c == kQuote || c == kEscape || c == '\0' ||
         (c == kSeparator && !quoting);
}

// Byte by byte: the reference that the fast scan is tested against.
std::size_t plain_bytes_bytewise(std::string_view bytes, bool quoting);

// The block scan of common/byte_blocks.h: the first block, then two a
// step, 16 bytes each with SSE2 where the build targets it (always on
// x86-64), else eight in a 64-bit word. Same result as plain_bytes_bytewise.
// (Where the processor runs AVX-512 the line reader scans with
// scan_line_avx512 of line_scan.h instead.)
std::size_t plain_bytes(std::string_view bytes, bool quoting);

}  // namespace tab
