// How the record dumper hands on what it dumps: the dumped fields once,
// then the values of every DATA record in field order. Each output form (the
// text form of text_writer.h, and any other) implements it; the record code
// knows no form. A value is one call, so the bytes of a value never pass
// through a virtual call one by one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/field.h"

namespace tab {

// The empty value, quoted.
constexpr std::string_view kEmptyQuoted = "\"\"";

// Whether a record line of `field_count` values, one of which is written
// as `written`, would be a blank line, which a load skips as no record: its
// only value is written as nothing (no time, no date, no value). The forms
// made of lines write that value as kEmptyQuoted instead.
constexpr bool makes_blank_line(std::size_t field_count, std::string_view written) {
  return field_count == 1 && written.empty();
}

class ValueWriter {
 public:
  virtual ~ValueWriter() = default;

  // The fields whose values every record holds, in order, and the key of
  // each in JSON Lines (field_keys of format/field_name.h over the whole
  // field table, so that leaving fields out changes no key). Called once,
  // before any other call; `fields` outlives the writer's use of it.
  virtual void start(const std::vector<FieldDef>& fields, const std::vector<std::string>& keys) = 0;
  // The names of the fields, as the first line of a dump that has one.
  virtual void header_line() = 0;

  // `number` is the DATA record's number, for messages.
  virtual void begin_record(std::uint16_t number) = 0;
  // Exactly one of these per field, in field order.
  virtual void flag(bool set) = 0;               // flags and choices
  virtual void text(std::string_view text) = 0;  // texts, categories, notes
  virtual void no_note() = 0;  // a note field without a note, or whose note is missing
  virtual void time(std::uint16_t minutes) = 0;                      // kNoTime: no time
  virtual void date(const std::array<std::uint8_t, 3>& stored) = 0;  // three 0xFF: no date
  // A value that cannot be given: it lies outside its record, or no load
  // could give it back.
  virtual void no_value() = 0;
  virtual void end_record() = 0;
};

}  // namespace tab
