// Turns every line after the header line into NOTE records and one DATA
// record of the new database.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/field.h"
#include "loader/copy/copied_database.h"
#include "loader/input/value_reader.h"
#include "loader/newfile/record_sink.h"
#include "loader/records/category_list.h"

namespace tab {

// Encodes lines into DATA bodies: a fixed part of empty_text_offset + 1
// bytes, zero but for the empty forms of the fields no column names, then
// the texts. What that needs of the fields is worked out once, when the
// encoder is made: the fixed part with every field's empty form stored, and
// the field and kind of each column.
class BodyEncoder {
 public:
  // `columns` holds the field table position of each column.
  BodyEncoder(const std::vector<FieldDef>& fields, std::size_t empty_text_offset,
              const std::vector<std::size_t>& columns);

  // Encodes the values of one line (one per column) into `body`. A flag,
  // time or date its reader read is stored as it is; a text is read by the
  // native rules of its field (flag_value_set, parse_time, parse_date).
  // `notes` holds, per column, the number of the NOTE record written for a
  // note value. Category values are added to `categories`. Throws the
  // loader's time and date messages and that of too many categories, each
  // naming its field, and refuses two choices of one byte (one data offset)
  // with different values set on one line.
  void encode(const std::vector<InputValue>& values, const std::vector<std::uint16_t>& notes,
              CategoryList& categories, long line, std::string& body) const;

 private:
  struct Column {
    const FieldDef* field;
    FieldKind kind;
  };

  std::vector<Column> columns_;
  std::string empty_fixed_part_;
  std::uint16_t empty_text_offset_;
};

// One line encoded by a BodyEncoder made for it.
void encode_body(const std::vector<FieldDef>& fields, std::size_t empty_text_offset,
                 const std::vector<std::size_t>& columns, const std::vector<InputValue>& values,
                 const std::vector<std::uint16_t>& notes, CategoryList& categories, long line,
                 std::string& body);

// Turns the record lines of one load into records. A line is encoded whole
// before any of its records reaches the sink, so a line refused for its
// values hands nothing on.
class RecordBuilder {
 public:
  // `columns` holds the field table position of each column.
  RecordBuilder(const std::vector<FieldDef>& fields, std::size_t empty_text_offset,
                std::vector<std::size_t> columns);

  // The value limit a reader needs for the lines of this builder.
  std::size_t value_limit() const { return columns_.size() + 1; }

  // Encodes the line `line_values` has read, its notes to be numbered
  // from next.note. Refuses a line with more or fewer values than columns, a
  // value its field cannot take, category names that overflow `categories`
  // and a record longer than its length field holds (naming the note's
  // field, or for a DATA record the field of longest_text); the names of a
  // refused line may have joined `categories` by then.
  void encode_line(const ValueReader& line_values, RecordNumbers next, CategoryList& categories,
                   long line);

  // Hands the NOTE records and the DATA record of the line encoded last
  // (`line_values` not read on since) to `sink`, numbered from `next`;
  // refuses numbers above the highest. Returns the numbers after them.
  RecordNumbers write_line(const ValueReader& line_values, RecordNumbers next, RecordSink& sink,
                           long line) const;

 private:
  bool has_note(const std::vector<InputValue>& values, std::size_t c) const {
    return note_columns_[c] && !values[c].text().empty();
  }
  // The column a DATA record too long to be written is refused for: the
  // first text or category value cut short, else the longest of them.
  std::size_t longest_text(const std::vector<InputValue>& values) const;

  const std::vector<FieldDef>& fields_;
  std::size_t empty_text_offset_;
  std::vector<std::size_t> columns_;
  BodyEncoder encoder_;
  std::vector<bool> note_columns_;    // per column, whether its field is a note
  std::vector<std::uint16_t> notes_;  // per column, the number its note gets
  std::string body_;
};

// Reads the record lines of `reader` (its header line already read) until
// the input ends; each becomes a NOTE record per note value and one DATA
// record, numbered from `next` and written through `sink`. `columns` holds
// the field table position of each column. Returns the next free numbers
// after the records written.
RecordNumbers load_records(ValueReader& reader, const std::vector<FieldDef>& fields,
                           std::size_t empty_text_offset, const std::vector<std::size_t>& columns,
                           CategoryList& categories, RecordNumbers next, RecordSink& sink);

}  // namespace tab
