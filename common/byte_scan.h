// Finding the first of a few stop bytes in a run of bytes, for readers
// that copy the runs between them whole.
#pragma once

#include <cstddef>
#include <string_view>

namespace tab {

// The position of the first byte of `bytes` that is `a`, `b` or `c`;
// bytes.size() when there is none. 16 bytes a step with SSE2 where the
// build targets it (always on x86-64), else byte by byte.
std::size_t find_first_of_three(std::string_view bytes, char a, char b, char c);

// Byte by byte: the reference that the fast scan is tested against.
std::size_t find_first_of_three_bytewise(std::string_view bytes, char a, char b, char c);

}  // namespace tab
