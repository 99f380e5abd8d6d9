// Finding the first of a few stop bytes in a run of bytes, for readers and
// writers that copy the runs between them whole.
#pragma once

#include <cstddef>
#include <string_view>

namespace tab {

// Each scan returns the position of the first stop byte of `bytes`, or
// bytes.size() when there is none: the block scan of common/byte_blocks.h
// (16 bytes a step with SSE2 where the build targets it, else eight in a
// 64-bit word), byte by byte below a block. The bytewise forms are the
// references that the fast scans are tested against.

// Stops: `a`, `b` and `c`.
std::size_t find_first_of_three(std::string_view bytes, char a, char b, char c);
std::size_t find_first_of_three_bytewise(std::string_view bytes, char a, char b, char c);

// Stops: `a`, `b`, `c` and `d`.
std::size_t find_first_of_four(std::string_view bytes, char a, char b, char c, char d);
std::size_t find_first_of_four_bytewise(std::string_view bytes, char a, char b, char c, char d);

}  // namespace tab
