// The text forms of values: how texts are quoted and escaped, how times,
// dates and flags are written, and how each is read back.
//
// Written inside every quoted text:
//   CR -> \r   LF -> \n   \ -> \\   " -> \"
//   bytes below 0x20, 0xFF, and 0x80..0xFE unless raw 8-bit output is
//   chosen -> a backslash and three octal digits ("\033")
//   every other byte -> itself
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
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

  bool raw_8bit() const { return raw_8bit_; }
  // The piece's data has four bytes, so that a piece is copied with one
  // copy of a fixed size.
  std::string_view piece(std::uint8_t byte) const { return {pieces_[byte].data(), lengths_[byte]}; }
  // True when the byte is written as itself.
  bool plain(std::uint8_t byte) const { return lengths_[byte] == 1; }

  // The bytes written as a backslash and one character (CR, LF, the
  // backslash and the quote), by their low four bits, which differ among
  // them: byte b is one when short_escape_bytes()[b & 15] == b, and its
  // piece is then short_escape_pieces()[b & 15], zero past its two bytes.
  // A place without one holds a byte of other low four bits. For escapers
  // that look up the pieces of 16 bytes at once.
  const std::array<char, 16>& short_escape_bytes() const { return short_escape_bytes_; }
  const std::array<std::array<char, 4>, 16>& short_escape_pieces() const {
    return short_escape_pieces_;
  }

 private:
  std::array<std::array<char, 4>, 256> pieces_{};
  std::array<std::uint8_t, 256> lengths_{};
  std::array<char, 16> short_escape_bytes_{};
  std::array<std::array<char, 4>, 16> short_escape_pieces_{};
  bool raw_8bit_;
};

// The value of each hexadecimal digit (0-9, A-F, a-f), -1 for any other
// byte: a table, so that four digits are read without a branch each.
constexpr std::array<std::int8_t, 256> kHexDigitValues = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (int d = 0; d < 10; ++d) values['0' + d] = static_cast<std::int8_t>(d);
  for (int d = 0; d < 6; ++d) {
    values['a' + d] = values['A' + d] = static_cast<std::int8_t>(10 + d);
  }
  return values;
}();

// Value of a hexadecimal digit, nullopt for any other char. Inline: the
// line reader decodes every escape of its input by these.
inline std::optional<std::uint8_t> hex_digit_value(char c) {
  const std::int8_t v = kHexDigitValues[static_cast<unsigned char>(c)];
  if (v < 0) return std::nullopt;
  return static_cast<std::uint8_t>(v);
}

// The byte of an octal escape \d0d1d2: three octal digits of a value up
// to 0377; nullopt for anything else.
inline std::optional<std::uint8_t> octal_escape_byte(char d0, char d1, char d2) {
  auto octal = [](char c) { return c >= '0' && c <= '7'; };
  if (!octal(d0) || !octal(d1) || !octal(d2) || d0 > '3') return std::nullopt;
  return static_cast<std::uint8_t>(64 * (d0 - '0') + 8 * (d1 - '0') + (d2 - '0'));
}

// The UTF-8 byte order mark that some editors put before the first line.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// ---- Times, dates and flags as text ----

// v in decimal with at least `width` digits, as "%0*d" writes it, at `out`
// (room for ten digits or `width`); returns the end.
char* put_number(char* out, unsigned v, unsigned width);
// put_number(out, v, 2), from a table of "00" to "99" below 100: the hours
// and minutes of every time a load gives, and the parts of its dates.
char* put_two_digits(char* out, unsigned v);

// The longest text put_time_text or put_date_text writes.
constexpr std::size_t kNumberTextMax = 16;

// "HHMM" of minutes / 60 and minutes % 60 (more digits for hours past 99),
// or "" for kNoTime. Writes into `out`, which has room for kNumberTextMax
// bytes, and returns the length.
std::size_t put_time_text(std::uint16_t minutes, char* out);
// "YYYYMMDD" of the stored bytes + 1900, + 1, + 1 (more digits where a month
// or day passes 99), or "" for three 0xFF bytes. As put_time_text.
std::size_t put_date_text(const std::array<std::uint8_t, 3>& stored, char* out);
// The same texts as strings.
std::string time_text(std::uint16_t minutes);
std::string date_text(const std::array<std::uint8_t, 3>& stored);

// A set flag or choice is written "1", a clear one "0".
constexpr std::string_view flag_text(bool set) {
  return set ? "1" : "0";
}
// A flag or choice value: empty or "0" means clear, anything else set.
inline bool flag_value_set(std::string_view v) {
  return !(v.empty() || (v.size() == 1 && v[0] == '0'));
}

// The stored values that parse_time and parse_date can give: times 00:00
// to 23:59, dates of the years 1900 to 2099 with months 1 to 12 and days 1
// to 31 (stored as year - 1900, month - 1, day - 1).
constexpr std::uint16_t kLastMinute = 23 * 60 + 59;
constexpr bool loadable_time(std::uint16_t minutes) {
  return minutes <= kLastMinute;
}
constexpr bool loadable_date(std::uint8_t year, std::uint8_t month, std::uint8_t day) {
  return year <= 2099 - 1900 && month <= 12 - 1 && day <= 31 - 1;
}

// Reading times and dates. Both may begin with white space and a sign
// ("+" or "-"; a negative value is refused, but for a time of zero);
// nothing may follow the value, not even white space.
//
// A time is HHMM, HMM, MM or M (one to four digits, hours = n / 100,
// minutes = n % 100: "930" is 09:30) or H:MM or HH:MM, with hours 0 to 23
// and minutes 0 to 59. Into minutes since midnight; nullopt when the value
// is not a valid time ("25:00", "12.30", "abc", "0930x").
std::optional<std::uint16_t> parse_time(std::string_view v);
// A date is YYYYMMDD or YYYY-MM-DD, with year 1900 to 2099, month 1 to 12
// and day 1 to 31 (in every month). Into the stored bytes; nullopt when the
// value is not a valid date.
std::optional<std::array<std::uint8_t, 3>> parse_date(std::string_view v);

}  // namespace tab
