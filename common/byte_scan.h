// Finding the first of a few stop bytes in a run of bytes, for readers and
// writers that copy the runs between them whole.
#pragma once

#include <cstddef>
#include <string_view>

namespace tab {

// Each scan returns the position of the first stop byte of `bytes`, or
// bytes.size() when there is none: 16 bytes a step with SSE2 where the
// build targets it (always on x86-64), else byte by byte. The bytewise
// forms are the references that the fast scans are tested against.

// Stops: `a`, `b` and `c`.
std::size_t find_first_of_three(std::string_view bytes, char a, char b, char c);
std::size_t find_first_of_three_bytewise(std::string_view bytes, char a, char b, char c);

// Stops: `a`, `b`, `c` and `d`.
std::size_t find_first_of_four(std::string_view bytes, char a, char b, char c, char d);
std::size_t find_first_of_four_bytewise(std::string_view bytes, char a, char b, char c, char d);

// Stops: the control bytes 0x00 to 0x1F, `a` and `b`.
std::size_t find_control_or(std::string_view bytes, char a, char b);
std::size_t find_control_or_bytewise(std::string_view bytes, char a, char b);

}  // namespace tab
