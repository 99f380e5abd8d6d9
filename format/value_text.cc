/*
 * Builds the table of escaped byte forms and converts times and dates between stored numbers and
 * text. The writers put digits straight into the caller's buffer and pass the end pointer from one
 * call to the next; the string forms wrap them with a local buffer. The parsers move one index
 * through the value with small helpers, then check digit counts, leftover characters and ranges
 * before they narrow anything to the stored types. Nothing is shared between calls but constant
 * tables.
 */
#include "format/value_text.h"

#include "format/field.h"

namespace tab {

EscapeTable::EscapeTable(bool raw_8bit) : raw_8bit_(raw_8bit) {
  // Fills each place with a byte whose low four bits differ from the place, so an unused place
  // matches no byte: place 3 holds 2, and byte 2 looks up place 2. The loop below overwrites the
  // four places in use.
  for (int place = 0; place < 16; ++place)
    short_escape_bytes_[place] = static_cast<char>(place ^ 1);
  for (int b = 0; b < 256; ++b) {
    auto& p = pieces_[b];
    auto& len = lengths_[b];
    auto two = [&](char c) {
      p[0] = kEscape;
      p[1] = c;
      len = 2;
      short_escape_bytes_[b & 15] = static_cast<char>(b);
      // Copies the whole piece, so it must come after both characters are set; the last two bytes
      // are still zero from the member's initializer.
      short_escape_pieces_[b & 15] = p;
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
      // Two bits, then three and three: 0x1B gives 0, 3, 3, written \033.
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

// v in decimal with at least `width` digits, as "%0*d" writes it.
char* put_number(char* out, unsigned v, unsigned width) {
  // Ten digits hold the largest 32-bit value, 4294967295.
  char digits[10];
  unsigned n = 0;
  // Runs at least once, so that 0 still gives one digit.
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (; width > n; --width) *out++ = '0';
  while (n > 0) *out++ = digits[--n];
  return out;
}

char* put_two_digits(char* out, unsigned v) {
  static constexpr std::array<char, 200> kPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
      pairs[2 * i] = static_cast<char>('0' + i / 10);
      pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
  }();
  // The table ends at 99; a stored month byte of 254 arrives here as 255 and takes three digits.
  if (v >= 100) return put_number(out, v, 2);
  out[0] = kPairs[2 * v];
  out[1] = kPairs[2 * v + 1];
  return out + 2;
}

std::size_t put_time_text(std::uint16_t minutes, char* out) {
  if (minutes == kNoTime) return 0;
  // 570 minutes give 9 and 30, written "0930".
  char* end = put_two_digits(out, minutes / 60u);
  end = put_two_digits(end, minutes % 60u);
  return static_cast<std::size_t>(end - out);
}

std::size_t put_date_text(const std::array<std::uint8_t, 3>& stored, char* out) {
  // All three bytes must match: a single 0xFF is an ordinary value and is written as a number.
  if (stored[0] == kNoDateByte && stored[1] == kNoDateByte && stored[2] == kNoDateByte) return 0;
  // Years 1900 to 2155: four digits, as two pairs.
  const unsigned year = stored[0] + 1900u;
  char* end = put_two_digits(put_two_digits(out, year / 100), year % 100);
  end = put_two_digits(end, stored[1] + 1u);
  end = put_two_digits(end, stored[2] + 1u);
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

namespace {

// A run of decimal digits: how many, and the value of the first `max` of
// them (the count tells when there were more).
struct Digits {
  std::size_t count = 0;
  std::int32_t value = 0;
};

Digits take_digits(std::string_view v, std::size_t& i, std::size_t max) {
  Digits d;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
    // Counts every digit but adds up only the first `max`, so a long run can't overflow the value:
    // "12345" with a `max` of 4 gives count 5 and value 1234, which callers refuse by the count.
    if (++d.count <= max) d.value = d.value * 10 + (v[i] - '0');
  }
  return d;
}

// Skips the white space and the sign that may begin a time or a date;
// true when the sign is "-".
bool take_space_and_sign(std::string_view v, std::size_t& i) {
  while (i < v.size() && (v[i] == ' ' || v[i] == '\t' || v[i] == '\n' || v[i] == '\r' ||
                          v[i] == '\f' || v[i] == '\v')) {
    ++i;
  }
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) return v[i++] == '-';
  return false;
}

// True when v[i] is `c`, stepping past it.
bool take(std::string_view v, std::size_t& i, char c) {
  if (i >= v.size() || v[i] != c) return false;
  ++i;
  return true;
}

}  // namespace

std::optional<std::uint16_t> parse_time(std::string_view v) {
  std::size_t i = 0;
  const bool negative = take_space_and_sign(v, i);
  const Digits first = take_digits(v, i, 4);
  std::int32_t hours, minutes;
  if (take(v, i, ':')) {
    const Digits second = take_digits(v, i, 2);
    // Exactly two minute digits are required, so "9:5" and ":30" are refused, while "9:05" gives
    // 545.
    if (first.count < 1 || first.count > 2 || second.count != 2) return std::nullopt;
    hours = first.value;
    minutes = second.value;
  } else {
    if (first.count < 1 || first.count > 4) return std::nullopt;
    hours = first.value / 100;
    minutes = first.value % 100;
  }
  // Anything unread makes the value invalid. The sign is judged only now, when the number is
  // known: "-0" passes as midnight, "-1" does not.
  if (i != v.size() || (negative && (hours != 0 || minutes != 0))) return std::nullopt;
  if (hours > 23 || minutes > 59) return std::nullopt;
  return static_cast<std::uint16_t>(60 * hours + minutes);
}

std::optional<std::array<std::uint8_t, 3>> parse_date(std::string_view v) {
  std::size_t i = 0;
  if (take_space_and_sign(v, i)) return std::nullopt;  // no date is negative
  const Digits first = take_digits(v, i, 8);
  std::int32_t year, month, day;
  // Nine or more digits fail here and also fail the test for a four-digit year below.
  if (first.count == 8) {
    year = first.value / 10000;
    month = first.value / 100 % 100;
    day = first.value % 100;
  } else {
    if (first.count != 4 || !take(v, i, '-')) return std::nullopt;
    const Digits m = take_digits(v, i, 2);
    if (m.count != 2 || !take(v, i, '-')) return std::nullopt;
    const Digits d = take_digits(v, i, 2);
    if (d.count != 2) return std::nullopt;
    year = first.value;
    month = m.value;
    day = d.value;
  }
  if (i != v.size()) return std::nullopt;
  if (year < 1900 || year > 2099 || month < 1 || month > 12 || day < 1 || day > 31) {
    return std::nullopt;
  }
  // The range check above keeps each difference within a byte: 2099 gives 199.
  return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(year - 1900),
                                     static_cast<std::uint8_t>(month - 1),
                                     static_cast<std::uint8_t>(day - 1)};
}

}  // namespace tab
