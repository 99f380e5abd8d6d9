// The record text format: the escapes written inside quoted texts and the
// characters and escapes the reader understands.
//
// Written inside every quoted text:
//   CR -> \r   LF -> \n   \ -> \\   " -> \"
//   bytes below 0x20, 0xFF, and 0x80..0xFE unless raw 8-bit output is
//   chosen -> a backslash and three octal digits ("\033")
//   every other byte -> itself
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tab {

constexpr char kQuote = '"';
constexpr char kSeparator = ',';
constexpr char kEscape = '\\';
constexpr char kCommentStart = ';';
constexpr char kCategorySeparator = ';';

// The written form of every byte: up to four characters.
class EscapeTable {
 public:
  explicit EscapeTable(bool raw_8bit);

  std::string_view piece(std::uint8_t byte) const { return {pieces_[byte].data(), lengths_[byte]}; }
  // True when the byte is written as itself.
  bool plain(std::uint8_t byte) const { return lengths_[byte] == 1; }

 private:
  std::array<std::array<char, 4>, 256> pieces_{};
  std::array<std::uint8_t, 256> lengths_{};
};

// Value of a hexadecimal digit (0-9, A-F, a-f), nullopt for any other char.
std::optional<std::uint8_t> hex_digit_value(char c);

// The byte of an octal escape \d0d1d2: three octal digits of a value up
// to 0377; nullopt for anything else.
std::optional<std::uint8_t> octal_escape_byte(char d0, char d1, char d2);

// The UTF-8 byte order mark that some editors put before the first line.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace tab
