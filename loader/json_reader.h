// Reads JSON Lines: every line that is not blank holds one JSON object,
// one database record. A key names the field whose key in a dump it is
// (field_keys), any other key the first field whose name it matches as a
// header name; a key missing from a line leaves its field empty. Strings go
// through the forms of Utf8Columns, null stores no value, and a flag or
// choice also takes true, false, 1 and 0. An unknown key, a value of a
// type its field does not take, a line that is not an object and invalid
// JSON stop the load with the line number.
#pragma once

#include <simdjson.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/byte_source.h"
#include "format/field_name.h"
#include "loader/buffered_value_reader.h"
#include "loader/utf8_columns.h"

namespace tab {

class JsonReader : public BufferedValueReader {
 public:
  // Longest line read; a longer one stops the load.
  static constexpr std::size_t kMaxLineBytes = std::size_t{64} << 20;

  // `label` names the input in read error messages.
  JsonReader(ByteSource& source, std::string label, Charset charset);

  // No header line: the keys of every line name its fields, and the
  // columns are every field that holds a value tabfill handles.
  std::optional<HeaderLine> read_header_line() override;
  void set_columns(const std::vector<FieldDef>& fields,
                   const std::vector<std::size_t>& columns) override;
  // The values of the next object, one per column.
  bool read_line() override;
  bool skip_bad_line() override;

 private:
  // Reads the next line that is not blank into line_text_; false at the end.
  bool read_text_line();
  std::size_t column_of(std::string_view key);
  void store(std::size_t c, std::string_view key, simdjson::dom::element value);
  [[noreturn]] void invalid_utf8();

  Utf8Columns columns_;
  simdjson::dom::parser parser_;
  std::vector<FieldDef> fields_;
  std::vector<FieldKey> keys_;  // the keys a dump writes
  std::vector<std::size_t> column_of_field_;
  std::map<std::string, std::size_t, std::less<>> key_columns_;
  std::vector<bool> given_;
  std::string line_text_;  // with room for the parser's padding after it
  std::size_t line_length_ = 0;
  // Within a line: its line end is not read yet.
  bool in_line_ = false;
};

}  // namespace tab
