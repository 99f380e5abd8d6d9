// What the UTF-8 forms (CSV, JSON Lines) share: field names without their
// '&' marks, texts converted from the database's character set, and times
// and dates in ISO 8601.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format/charset.h"
#include "format/field.h"

namespace tab {

// "HH:MM", or "" for kNoTime. Hours past 99 take more digits.
std::string iso_time_text(std::uint16_t minutes);
// "YYYY-MM-DD" of the bytes + 1900, + 1, + 1, or "" for no date.
std::string iso_date_text(const std::array<std::uint8_t, 3>& stored);

// What of `text`, in `charset`, failed to convert to UTF-8, `of` (if any)
// after the bytes named: "byte 0x81 of its name is not a character of
// CP1252", "bytes 0x41 0xCC do not convert back to themselves in CP1258".
std::string utf8_failure_text(const Charset& charset, const ConversionFailure& f,
                              std::string_view text, std::string_view of);

class Utf8Values {
 public:
  // `charset`: the set of the database's texts.
  explicit Utf8Values(Charset charset) : charset_(std::move(charset)) {}

  // Converts the names of the fields. Throws tab::Error
  // "tabspill: field <n>: byte 0x.. of its name is not a character of <set>"
  // or, for a name that does not convert back to itself, "tabspill: field
  // <n>: bytes 0x.. 0x.. of its name do not convert back to themselves in
  // <set>".
  void start(const std::vector<FieldDef>& fields);
  // The name of fields[i] without its '&' marks.
  const std::string& name(std::size_t i) const { return names_[i]; }
  // Keys of JSON objects: the names without '&', but where two fields would
  // get keys that a load matches to one field (equal, or equal but for the
  // case of letters) both keep their full names.
  std::vector<std::string> keys() const;

  void begin_record(std::uint16_t number) { record_ = number; }
  // The text of fields[i] in UTF-8, valid until the next call. Throws
  // tab::Error "tabspill: record <n>, field '<name>': byte 0x.. is not a
  // character of <set>", or "...: bytes 0x.. 0x.. do not convert back to
  // themselves in <set>".
  std::string_view convert(std::size_t i, std::string_view text);

 private:
  // Throws the message of a text of fields[i] that failed to convert; apart
  // from convert, whose every call is a value of the dump.
  [[noreturn]] void refuse_text(std::size_t i, std::string_view text,
                                const ConversionFailure& f) const;

  Charset charset_;
  std::vector<std::string> names_;
  std::vector<std::string> full_names_;
  std::uint16_t record_ = 0;
  std::string converted_;
};

}  // namespace tab
