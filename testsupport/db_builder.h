// Builds database files record by record, for tests, examples, fuzz seeds
// and benchmarks. Besides well-formed files it can write damaged ones: a
// record length that does not match its body, a short header, bytes cut
// off the end, raw bytes anywhere.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/field.h"
#include "format/layout.h"

namespace tab::testsupport {

// A field definition as the builder writes it into a FIELDDEF body.
struct TestField {
  std::uint8_t type = 2;
  std::uint16_t data_offset = 0;
  std::uint8_t flags = 0;
  std::uint16_t mask_or_choice = 0;  // flags: mask; choice: low byte is the value
  std::string name;
  std::string extra;  // bytes after the 28-byte entry

  // The FIELDDEF body: 28 bytes then `extra`. The name is cut to the 21
  // bytes of its room; a name of 21 fills it without a zero byte.
  std::string body() const;
  FieldDef def() const { return FieldDef::from_body(body()); }
};

// The field definitions as a database holds them, in the same order.
std::vector<FieldDef> field_defs(const std::vector<TestField>& fields);

// Shorthands for common definitions.
TestField text_field(std::string name, std::uint16_t offset, bool indirect = true);
TestField category_field(std::string name, std::uint16_t offset);
TestField time_field(std::string name, std::uint16_t offset);
TestField date_field(std::string name, std::uint16_t offset);
TestField flag_field(std::string name, std::uint16_t offset, std::uint16_t mask,
                     std::uint8_t type = 1);
TestField choice_field(std::string name, std::uint16_t offset, std::uint8_t value);
TestField note_field(std::string name, std::uint16_t offset);

// Builds a DATA body the way tabfill lays it out: a fixed part of empty_text_offset + 1
// zero bytes, then the texts in the order they are set. Text slots hold
// offsets into the body; other values lie in their slots.
class DataBody {
 public:
  explicit DataBody(const std::vector<TestField>& fields);

  DataBody& text(std::size_t field, std::string_view value);
  DataBody& flag(std::size_t field, bool set);
  DataBody& choice(std::size_t field);
  DataBody& time(std::size_t field, std::uint16_t minutes);  // kNoTime for none
  DataBody& no_time(std::size_t field) { return time(field, kNoTime); }
  DataBody& date(std::size_t field, int year, int month, int day);
  DataBody& no_date(std::size_t field);
  DataBody& note(std::size_t field, std::uint16_t number);  // kNoNote for none
  // Puts raw bytes at an offset, growing the body when needed.
  DataBody& poke(std::size_t offset, std::string_view bytes);
  DataBody& poke_u16(std::size_t offset, std::uint16_t v);

  std::size_t empty_text_offset() const { return empty_text_offset_; }
  const std::string& bytes() const { return body_; }

 private:
  std::vector<FieldDef> defs_;
  std::size_t empty_text_offset_;
  std::string body_;
};

class DbBuilder {
 public:
  // Header: signature, own record header (type 0, length 29, number 0),
  // version 2/1, the kind byte and flags.
  explicit DbBuilder(std::uint8_t kind = 'A');

  // Replaces header byte `offset` (e.g. to damage signature or version).
  DbBuilder& header_byte(std::size_t offset, std::uint8_t value);

  // Appends one record. `length` overrides the header's length field
  // (default body size + 6), to make damaged records.
  DbBuilder& record(std::uint8_t type, std::uint16_t number, std::string_view body,
                    std::uint8_t status = 0, std::optional<std::uint16_t> length = std::nullopt);
  DbBuilder& field(const TestField& f, std::uint8_t status = 0);
  DbBuilder& fields(const std::vector<TestField>& fs);
  DbBuilder& data(std::uint16_t number, std::string_view body, std::uint8_t status = 0);
  DbBuilder& note(std::uint16_t number, std::string_view text, std::uint8_t status = 0);
  // The names separated by ";" and a zero byte.
  DbBuilder& category(std::string_view names);
  DbBuilder& viewpoint(std::string_view body = std::string_view("\xFF\xFF", 2));
  // An INDEX record with `entries` zero entries (ends the record stream).
  DbBuilder& index(std::size_t entries = 0);
  DbBuilder& raw(std::string_view bytes);

  const std::string& bytes() const { return file_; }
  // The file cut to its first n bytes.
  std::string truncated(std::size_t n) const { return file_.substr(0, n); }
  // Writes the file; throws tab::Error on failure.
  void write(const std::string& path) const;

 private:
  std::string file_;
};

// Writes bytes to a file, replacing it; throws tab::Error on failure.
void write_file(const std::string& path, std::string_view bytes);
// Reads a whole file; throws tab::Error on failure.
std::string read_file(const std::string& path);

// One field of every type: flags (byte and word on one word), texts of
// types 3, 4, 5, 13 and 15, a category, a time, a date, two choices on one
// byte, a note, the types that store nothing, a no-data field and an
// application-defined one (type 16).
std::vector<TestField> every_type_fields();

// One realistic database used by examples and tests: a small address book
// with text, category, time, date, flag, choice and note fields, a deleted
// record, a note with a line end and a non-ASCII byte, a viewpoint table
// and an application-specific record.
std::vector<TestField> example_fields();
std::string example_database();

// A database with records of every kind, live and deleted: field
// definitions, notes, data records (numbers with gaps), category lists
// (names with bytes above 0x7F), viewpoint tables, a record of a type that
// has no name, an application-specific one, and a note past an INDEX record.
std::vector<TestField> every_record_kind_fields();
std::string every_record_kind_database();

}  // namespace tab::testsupport
