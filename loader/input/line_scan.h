// What the line reader decodes straight from its buffer: escapes held whole
// there (buffered_escape), and, where the processor runs AVX-512, the runs
// of a line's values up to the next byte that needs the reader's own
// handling, 64 bytes a step (scan_line_avx512).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/simd.h"
#include "format/value_text.h"
#include "loader/input/line_values.h"

namespace tab {

inline bool line_end_byte(char c) {
  return c == '\n' || c == '\r';
}

// An escape read from the bytes after its backslash, where they hold it
// whole: a continuation or one cut short by the end of `rest` is kNotWhole.
struct BufferedEscape {
  enum Kind { kNotWhole, kByte, kInvalid } kind = kNotWhole;
  char byte = 0;
  std::size_t length = 0;  // bytes after the backslash that it takes
};

// The byte of the numeric escape "\<lead><d1><d2>": hexadecimal after an
// x, else octal; nullopt when the digits do not give one.
inline std::optional<std::uint8_t> numeric_escape_byte(char lead, char d1, char d2) {
  if (lead != 'x') return octal_escape_byte(lead, d1, d2);
  auto v1 = hex_digit_value(d1);
  auto v2 = hex_digit_value(d2);
  if (!v1 || !v2) return std::nullopt;
  return static_cast<std::uint8_t>(16 * *v1 + *v2);
}

inline bool numeric_escape_lead(char d) {
  return d == 'x' || (d >= '0' && d <= '9');
}

inline BufferedEscape buffered_escape(std::string_view rest) {
  if (rest.empty() || line_end_byte(rest[0])) return {};
  const char d = rest[0];
  if (!numeric_escape_lead(d))
    return {BufferedEscape::kByte, d == 'n' ? '\n' : d == 'r' ? '\r' : d, 1};
  if (rest.size() < 3 || line_end_byte(rest[1]) || line_end_byte(rest[2])) return {};
  auto byte = numeric_escape_byte(d, rest[1], rest[2]);
  if (!byte) return {BufferedEscape::kInvalid, 0, 3};
  return {BufferedEscape::kByte, static_cast<char>(*byte), 3};
}

#if TAB_AVX512
// Reads on from `p` in the values of a line, as the line reader's bytewise
// path reads them, into `values`: plain bytes, quotes (switching `quoting`),
// commas, zero bytes and escapes held whole and valid before `end`. Stops at
// a line end, at a backslash whose escape is cut by `end`, continues the
// line or is not valid, and at a quote that ends quoting as the last byte
// before `end`; returns where it stopped, that byte not read. Sets
// `doubled_quote` when a quote that ends quoting has another right after it.
// Runs only where processor_runs_avx512().
const char* scan_line_avx512(const char* p, const char* end, bool& quoting, LineValues& values,
                             bool& doubled_quote);
#endif

}  // namespace tab
