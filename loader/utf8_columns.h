// What the UTF-8 input forms (CSV, JSON Lines) share: names and texts
// encoded back into the database's character set, and the value forms of
// flags, times and dates turned into the native ones.
//
//   flags, choices   1, 0, true, false, or empty (clear)
//   times            HH:MM, H:MM, HHMM or HMM, or empty (no time)
//   dates            YYYY-MM-DD or YYYYMMDD, or empty (no date)
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/charset.h"
#include "format/field.h"
#include "format/layout.h"

namespace tab {

// The native forms of the values above ("1"/"0", "HHMM", "YYYYMMDD"), or
// nullopt for any other value. Ranges are not checked here.
std::optional<std::string> native_flag(std::string_view v);
std::optional<std::string> native_time(std::string_view v);
std::optional<std::string> native_date(std::string_view v);

// Longest UTF-8 value kept: no stored text is longer than a record, and a
// byte of the database's set takes at most four bytes in UTF-8.
constexpr std::size_t kMaxUtf8ValueBytes = 4 * (kMaxRecordLength + 1);

class Utf8Columns {
 public:
  explicit Utf8Columns(Charset charset) : charset_(std::move(charset)) {}

  // A header name or key in the database's character set. Throws the
  // loader's message for input that is not UTF-8 or a character the set
  // cannot hold, naming the name.
  std::string name_in_set(std::string_view utf8, long line);

  // The field of every column, after the columns are mapped.
  void set_columns(const std::vector<FieldDef>& fields, const std::vector<std::size_t>& columns);
  std::size_t column_count() const { return kinds_.size(); }
  FieldKind kind(std::size_t c) const { return kinds_[c]; }
  const std::string& name(std::size_t c) const { return names_[c]; }

  // The native form of the UTF-8 value of column c into `out`; true when
  // the text is longer than any record and kept cut short (as
  // ValueReader::kMaxValueBytes + 1 bytes). Throws the loader's messages:
  // not UTF-8, a character not in the set, a value that is not a valid
  // flag, time or date.
  bool convert(std::size_t c, std::string_view utf8, long line, std::string& out);

 private:
  [[noreturn]] void encode_failed(const Charset::EncodeFailure& f, std::string_view utf8,
                                  std::string_view what, long line) const;

  Charset charset_;
  std::vector<FieldKind> kinds_;
  std::vector<std::string> names_;  // of the fields, for messages
  std::string name_utf8_;
};

}  // namespace tab
