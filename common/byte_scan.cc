/*
 * Finds the first of three or four stop bytes by giving first_stop one flag expression per block.
 * The bytewise loops double as its fallback for input shorter than a block.
 */
#include "common/byte_scan.h"

#include "common/byte_blocks.h"

namespace tab {

std::size_t find_first_of_three_bytewise(std::string_view bytes, char a, char b, char c) {
  // The size test comes first, so empty input gives 0 without reading a byte.
  std::size_t i = 0;
  while (i < bytes.size() && bytes[i] != a && bytes[i] != b && bytes[i] != c) ++i;
  return i;
}

std::size_t find_first_of_four_bytewise(std::string_view bytes, char a, char b, char c, char d) {
  std::size_t i = 0;
  while (i < bytes.size() && bytes[i] != a && bytes[i] != b && bytes[i] != c && bytes[i] != d) ++i;
  return i;
}

std::size_t find_first_of_three(std::string_view bytes, char a, char b, char c) {
  // A false flag of equal() lies above a true one, so the lowest joined flag is exact.
  return first_stop<FastBlock>(
      bytes, [=](const FastBlock& x) { return x.equal(a) | x.equal(b) | x.equal(c); },
      [=](std::string_view rest) { return find_first_of_three_bytewise(rest, a, b, c); });
}

std::size_t find_first_of_four(std::string_view bytes, char a, char b, char c, char d) {
  return first_stop<FastBlock>(
      bytes,
      [=](const FastBlock& x) { return (x.equal(a) | x.equal(b)) | (x.equal(c) | x.equal(d)); },
      [=](std::string_view rest) { return find_first_of_four_bytewise(rest, a, b, c, d); });
}

}  // namespace tab
