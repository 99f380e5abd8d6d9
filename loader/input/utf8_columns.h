// What the UTF-8 input forms (CSV, JSON) share: names and texts encoded
// back into the database's character set, and the value forms of flags,
// times and dates read into the values they stand for. Besides the forms
// tabspill writes, they are the forms other programs write for the same
// values (spreadsheets, dataframes, SQL engines), never a guess:
//
//   flags, choices   1, 0, 1.0, 0.0, true, false, yes, no (the words in
//                    any letter case), or empty (clear)
//   times            HH:MM, H:MM, HHMM or HMM; HH:MM:SS or H:MM:SS with
//                    seconds 00, which may have a fraction of zeros
//                    (09:30:00.000); each colon form also as a 12-hour
//                    time, a space and AM or PM in any letter case after
//                    it (9:30 AM, 12:00:00 am is 00:00, 12:30 PM is
//                    12:30); or empty (no time)
//   dates            YYYY-MM-DD or YYYYMMDD; YYYY-MM-DD with a time of
//                    midnight after a space or a T: 00:00:00, then perhaps
//                    a fraction of zeros (.0, .000, .000000) and a Z; or
//                    empty (no date)
//
// The hours and minutes of times and the dates are read by the native
// forms (parse_time, parse_date), which hold their ranges, without the
// white space and sign these may begin with, and a time gives its hours:
// it is never a bare number of minutes (M or MM). Seconds other than 00
// cannot be stored: such a time is refused as a time with seconds, not as
// an invalid one.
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
#include "loader/input/input_value.h"

namespace tab {

// The flag or date (three kNoDateByte for none) of a value of the forms
// above, or nullopt for any other value, also one out of the ranges that
// parse_date takes.
std::optional<bool> utf8_flag(std::string_view v);
std::optional<std::array<std::uint8_t, 3>> utf8_date(std::string_view v);

// A time value read: the minutes since midnight (kNoTime for none) of a
// value of the forms above; kSeconds for one that would be such a value
// but for its seconds, which are not zero; kNotATime for any other value,
// also one out of the ranges that parse_time takes.
struct Utf8Time {
  enum class Outcome : std::uint8_t { kTime, kSeconds, kNotATime };
  Outcome outcome = Outcome::kNotATime;
  std::uint16_t minutes = kNoTime;
};
Utf8Time utf8_time(std::string_view v);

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

  // The field of every column, after the columns are mapped; a skipped
  // column (kSkippedName) reads as a field of no value.
  void set_columns(const std::vector<FieldDef>& fields, const std::vector<std::size_t>& columns);
  std::size_t column_count() const { return kinds_.size(); }
  FieldKind kind(std::size_t c) const { return kinds_[c]; }
  const std::string& name(std::size_t c) const { return names_[c]; }

  // Reads the UTF-8 value of column c into `value`: a text in the
  // database's character set, kept cut short (as ValueReader::kMaxValueBytes
  // + 1 bytes) when it is longer than any record; a flag, time or date
  // read; for a skipped column, an empty text. Throws the loader's
  // messages, naming the field: a zero byte in a text, not UTF-8 (also in
  // a skipped column), a character not in the set, characters whose bytes
  // do not convert back to them, a value that is not a valid flag, time or
  // date, a time with seconds.
  void read(std::size_t c, std::string_view utf8, long line, InputValue& value);

  // What read() reads of a text of no zero byte, of characters the set's
  // table holds, shorter than kMaxUtf8ValueBytes, in column c of a text
  // field: true then. False, for read() to read, for any other value and
  // column. Where `doubled` is not 0, `utf8` holds each `doubled` byte of
  // the text twice in a row (as a CSV value between its quotes holds its
  // quotes), and is no such text where one stands alone.
  bool read_text(std::size_t c, std::string_view utf8, char doubled, InputValue& value);

  // What read() reads of a value it takes without a second look: a text
  // that read_text() reads, a valid flag, time or date, a value of a
  // skipped column that is UTF-8 and not cut short; true then. False, for
  // read() to read (or refuse), for any other value.
  bool read_valid(std::size_t c, std::string_view utf8, InputValue& value);

 private:
  [[noreturn]] void encode_failed(const ConversionFailure& f, std::string_view utf8,
                                  std::string_view what, long line) const;

  Charset charset_;
  std::vector<FieldKind> kinds_;
  std::vector<std::string> names_;  // of the fields as the database holds them, for messages
};

}  // namespace tab
