// What the UTF-8 input forms (CSV, JSON Lines) share: names and texts
// encoded back into the database's character set, and the value forms of
// flags, times and dates read into the values they stand for.
//
//   flags, choices   1, 0, true, false, or empty (clear)
//   times            HH:MM, H:MM, HHMM or HMM, or empty (no time)
//   dates            YYYY-MM-DD or YYYYMMDD, or empty (no date)
//
// The forms of times and dates are native ones (parse_time, parse_date)
// without the white space and sign these may begin with, and a time gives
// its hours: it is never a bare number of minutes (M or MM).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/charset.h"
#include "format/field.h"
#include "format/layout.h"
#include "loader/input_value.h"

namespace tab {

// The flag, time (kNoTime for none) or date (three kNoDateByte for none)
// of a value of the forms above, or nullopt for any other value, also one
// out of the ranges that parse_time and parse_date take.
std::optional<bool> utf8_flag(std::string_view v);
std::optional<std::uint16_t> utf8_time(std::string_view v);
std::optional<std::array<std::uint8_t, 3>> utf8_date(std::string_view v);

// Longest UTF-8 value kept: no stored text is longer than a record, and a
// byte of the database's set takes at most four bytes in UTF-8.
constexpr std::size_t kMaxUtf8ValueBytes = 4 * (kMaxRecordLength + 1);

class Utf8Columns {
 public:
  explicit Utf8Columns(Charset charset) : charset_(std::move(charset)) {}

  // A header name or key in the database's character set. Throws the
  // loader's message for input that is not UTF-8 or a character the set
  // cannot hold, naming the name. Names are matched on the database's
  // bytes: one whose bytes do not convert back to it is taken.
  std::string name_in_set(std::string_view utf8, long line);

  // The field of every column, after the columns are mapped.
  void set_columns(const std::vector<FieldDef>& fields, const std::vector<std::size_t>& columns);
  std::size_t column_count() const { return kinds_.size(); }
  FieldKind kind(std::size_t c) const { return kinds_[c]; }
  const std::string& name(std::size_t c) const { return names_[c]; }

  // Reads the UTF-8 value of column c into `value`: a text in the
  // database's character set, kept cut short (as ValueReader::kMaxValueBytes
  // + 1 bytes) when it is longer than any record; a flag, time or date
  // read. Throws the loader's messages: a zero byte in a text, not UTF-8,
  // a character not in the set, characters whose bytes do not convert back
  // to them, a value that is not a valid flag, time or date.
  void read(std::size_t c, std::string_view utf8, long line, InputValue& value);

 private:
  [[noreturn]] void encode_failed(const ConversionFailure& f, std::string_view utf8,
                                  std::string_view what, long line) const;

  Charset charset_;
  std::vector<FieldKind> kinds_;
  std::vector<std::string> names_;  // of the fields, for messages
  std::string name_utf8_;
};

}  // namespace tab
