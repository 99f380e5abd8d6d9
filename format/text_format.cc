/*
 * Works out the written form of all 256 byte values once, when a table is constructed, so that
 * escaping is a lookup, and turns hexadecimal digits and octal escapes back into values.
 */
#include "format/text_format.h"

namespace tab {

EscapeTable::EscapeTable(bool raw_8bit) {
  for (int b = 0; b < 256; ++b) {
    auto& p = pieces_[b];
    auto& len = lengths_[b];
    auto two = [&](char c) {
      p[0] = kEscape;
      p[1] = c;
      len = 2;
    };
    // CR and LF are tested ahead of the control range, which would otherwise give them octal
    // forms.
    if (b == '\r') {
      two('r');
    } else if (b == '\n') {
      two('n');
    } else if (b == kEscape) {
      two(kEscape);
    } else if (b == kQuote) {
      two(kQuote);
    } else if (b < 0x20 || b == 0xFF || (b >= 0x80 && !raw_8bit)) {
      // The digits take two, three and three bits: 0x1B becomes 0, 3, 3.
      p[0] = kEscape;
      p[1] = static_cast<char>('0' + ((b >> 6) & 7));
      p[2] = static_cast<char>('0' + ((b >> 3) & 7));
      p[3] = static_cast<char>('0' + (b & 7));
      len = 4;
    } else {
      p[0] = static_cast<char>(b);
      len = 1;
    }
  }
}

std::optional<std::uint8_t> hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  return std::nullopt;
}

std::optional<std::uint8_t> octal_escape_byte(char d0, char d1, char d2) {
  auto octal = [](char c) { return c >= '0' && c <= '7'; };
  // A first digit above 3 would overflow the byte: octal 400 is 256.
  if (!octal(d0) || !octal(d1) || !octal(d2) || d0 > '3') return std::nullopt;
  return static_cast<std::uint8_t>(64 * (d0 - '0') + 8 * (d1 - '0') + (d2 - '0'));
}

}  // namespace tab
