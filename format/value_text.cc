#include "format/value_text.h"

#include "format/field.h"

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
    if (b == '\r') {
      two('r');
    } else if (b == '\n') {
      two('n');
    } else if (b == kEscape) {
      two(kEscape);
    } else if (b == kQuote) {
      two(kQuote);
    } else if (b < 0x20 || b == 0xFF || (b >= 0x80 && !raw_8bit)) {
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
  if (!octal(d0) || !octal(d1) || !octal(d2) || d0 > '3') return std::nullopt;
  return static_cast<std::uint8_t>(64 * (d0 - '0') + 8 * (d1 - '0') + (d2 - '0'));
}

namespace {

// v in decimal with at least `width` digits, as "%0*d" writes it.
char* put_number(char* out, unsigned v, unsigned width) {
  char digits[10];
  unsigned n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (; width > n; --width) *out++ = '0';
  while (n > 0) *out++ = digits[--n];
  return out;
}

}  // namespace

std::size_t put_time_text(std::uint16_t minutes, char* out) {
  if (minutes == kNoTime) return 0;
  char* end = put_number(out, minutes / 60u, 2);
  end = put_number(end, minutes % 60u, 2);
  return static_cast<std::size_t>(end - out);
}

std::size_t put_date_text(const std::array<std::uint8_t, 3>& stored, char* out) {
  if (stored[0] == kNoDateByte && stored[1] == kNoDateByte && stored[2] == kNoDateByte) return 0;
  char* end = put_number(out, stored[0] + 1900u, 4);
  end = put_number(end, stored[1] + 1u, 2);
  end = put_number(end, stored[2] + 1u, 2);
  return static_cast<std::size_t>(end - out);
}

std::string time_text(std::uint16_t minutes) {
  char text[kNumberTextMax];
  return std::string(text, put_time_text(minutes, text));
}

std::string date_text(const std::array<std::uint8_t, 3>& stored) {
  char text[kNumberTextMax];
  return std::string(text, put_date_text(stored, text));
}

std::optional<std::int32_t> read_number(std::string_view v, int bits) {
  const std::int64_t limit = (std::int64_t{1} << (bits - 1));  // |min|; max is limit - 1
  std::size_t i = 0;
  while (i < v.size() && (v[i] == ' ' || v[i] == '\t' || v[i] == '\n' || v[i] == '\r' ||
                          v[i] == '\f' || v[i] == '\v')) {
    ++i;
  }
  bool negative = false;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
  std::int64_t n = 0;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
    n = n * 10 + (v[i] - '0');
    if (n > limit) return std::nullopt;
  }
  if (negative) n = -n;
  if (n > limit - 1 || n < -limit) return std::nullopt;
  return static_cast<std::int32_t>(n);
}

std::optional<std::uint16_t> parse_time(std::string_view v) {
  auto n = read_number(v, 16);
  if (!n) return std::nullopt;
  std::int32_t hours = *n / 100, minutes = *n % 100;
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) return std::nullopt;
  return static_cast<std::uint16_t>(60 * hours + minutes);
}

std::optional<std::array<std::uint8_t, 3>> parse_date(std::string_view v) {
  auto n = read_number(v, 32);
  if (!n) return std::nullopt;
  std::int32_t year = *n / 10000, month = (*n / 100) % 100, day = *n % 100;
  if (year < 1900 || year > 2099 || month < 1 || month > 12 || day < 1 || day > 31) {
    return std::nullopt;
  }
  return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(year - 1900),
                                     static_cast<std::uint8_t>(month - 1),
                                     static_cast<std::uint8_t>(day - 1)};
}

bool flag_value_set(std::string_view v) {
  return !(v.empty() || v == "0");
}

}  // namespace tab
