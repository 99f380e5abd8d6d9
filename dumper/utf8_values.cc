/*
 * Turns field names, texts, times and dates into the UTF-8 strings that a dump writes, or throws
 * an error naming the bytes that would not convert. start() must run first, as it fills the names
 * that later messages index by field. Each record then goes through begin_record(), whose number
 * and line refuse_text() reports when convert() fails.
 */
#include "dumper/utf8_values.h"

#include <cstring>

#include "dumper/messages.h"
#include "format/error.h"
#include "format/field_name.h"
#include "format/value_text.h"

namespace tab {

void IsoText::append_two_digits(unsigned v) {
  // put_two_digits returns the end of what it wrote, so a value of three digits moves length_ by
  // three.
  length_ = static_cast<std::size_t>(put_two_digits(bytes_.data() + length_, v) - bytes_.data());
}

IsoText iso_time(std::uint16_t minutes) {
  IsoText t;
  if (minutes == kNoTime) return t;
  // 605 minutes give "10:05", and 6000 give "100:00".
  t.append_two_digits(minutes / 60u);
  t.append(':');
  t.append_two_digits(minutes % 60u);
  return t;
}

IsoText iso_date(const std::array<std::uint8_t, 3>& stored) {
  IsoText d;
  // All three bytes must match: 0xFF in the first alone is the year 2155.
  if (stored[0] == kNoDateByte && stored[1] == kNoDateByte && stored[2] == kNoDateByte) return d;
  // The bytes 124, 0, 30 give 2024, written as 20 and 24, then "-01-31".
  const unsigned year = stored[0] + 1900u;  // 1900 to 2155
  d.append_two_digits(year / 100);
  d.append_two_digits(year % 100);
  d.append('-');
  d.append_two_digits(stored[1] + 1u);
  d.append('-');
  d.append_two_digits(stored[2] + 1u);
  return d;
}

std::string utf8_failure_text(const Charset& charset, const ConversionFailure& f,
                              std::string_view text, std::string_view of) {
  // This failure covers a run of bytes, the other a single one; f.position counts within `text`,
  // so `text` must be the very bytes that were converted.
  if (f.reason == ConversionFailure::Reason::kNotRestored) {
    return charset.not_restored_text(text.substr(f.position, f.length), PartForm::kBytes, of);
  }
  std::string what = "byte ";
  what += byte_name(static_cast<unsigned char>(text[f.position]));
  if (!of.empty()) what.append(" ").append(of);
  return what + " is not a character of " + charset.name();
}

void Utf8Values::start(const std::vector<FieldDef>& fields) {
  names_.clear();
  column_names_.clear();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string full = name_text(i, fields[i].name());
    std::string name;
    for (char c : full) {
      // No byte of a longer UTF-8 character equals '&', so dropping it bytewise splits none.
      if (c != '&') name.push_back(c);
    }
    names_.push_back(std::move(name));
    column_names_.push_back(name_text(i, tab::column_name(fields[i].name())));
  }
}

std::string Utf8Values::name_text(std::size_t i, std::string_view bytes) {
  std::string text;
  if (auto bad = charset_.to_utf8(bytes, text)) {
    database_fail("field " + std::to_string(i + 1) + ": " +
                      utf8_failure_text(charset_, *bad, bytes, "of its name"),
                  database_);
  }
  return text;
}

void Utf8Values::refuse_text(std::size_t i, std::string_view text,
                             const ConversionFailure& f) const {
  // Users find the record by the line they see, not by its number.
  throw Error(database_message("record " + std::to_string(record_) + ", field '" + names_[i] +
                                   "': " + utf8_failure_text(charset_, f, text, ""),
                               database_) +
              " (line " + std::to_string(line_) + " of the dump)");
}

std::string_view Utf8Values::convert(std::size_t i, std::string_view text) {
  converted_.clear();
  // refuse_text never returns, so only a complete conversion reaches the caller.
  if (auto bad = charset_.to_utf8(text, converted_)) refuse_text(i, text, *bad);
  return converted_;
}

}  // namespace tab
