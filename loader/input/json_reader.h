// Reads JSON objects, one database record each, in one of three shapes:
// JSON Lines (every line that is not blank holds one object), one JSON
// array of objects (what jq -s, dataframes and SQL engines write, on one
// line or many), or a stream of objects that each may go over several
// lines (pretty-printed, as jq writes them). An input whose first byte
// after a byte order mark and white space is "[" is an array; any other
// is a stream of lines, where a line that opens an object and does not
// close it goes on to the line that does. An array with no elements, like
// an input without objects, gives no records.
//
// A key names the field whose key in a dump it is (field_keys), any other
// key the first field whose name it matches as a header name; a key
// missing from an object leaves its field empty. Strings go through the forms of
// Utf8Columns, null stores no value; a number stores its text as written
// in a text, category or note field ("3.10" stays 3.10), and a flag or
// choice also takes true, false and the numbers of its forms (1, 0). An
// unknown key, a value of a type its field does not take, a value that is
// not an object and invalid JSON stop the load, naming the line where the
// object starts; so do the reader's own limits. Where the load skips
// names that match no field (UnknownNames::kSkip), an unknown key is
// skipped with its value instead, and the reader remembers it for the
// load's warning; an input whose objects hold keys and none of them names
// a field is refused at its end, as a header line that names no field is.
// It remembers at most kMaxSkippedKeys different keys: one more is
// refused.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/byte_source.h"
#include "format/field_name.h"
#include "loader/input/buffered_value_reader.h"
#include "loader/input/json_parser.h"
#include "loader/input/json_reader_flat.h"
#include "loader/input/utf8_columns.h"

namespace tab {

class JsonReader : public BufferedValueReader {
 public:
  // Longest line of JSON Lines, and longest object of an array or of
  // several lines; a longer one stops the load, which memory then bounds
  // object by object whatever the shape.
  static constexpr std::size_t kMaxLineBytes = std::size_t{64} << 20;
  // Different keys skipped, as many as a header line keeps names.
  static constexpr std::size_t kMaxSkippedKeys = kMaxHeaderColumns;

  // `label` names the input in read error messages; `unknown` tells what
  // becomes of a key that names no field. Loads the JSON parser module: a
  // module missing or that cannot be loaded is refused (JsonParser).
  JsonReader(ByteSource& source, std::string label, Charset charset,
             UnknownNames unknown = UnknownNames::kRefuse);

  // No header line: the keys of every line name its fields, and the
  // columns are every field that holds a value tabfill handles.
  std::optional<HeaderLine> read_header_line() override;
  // The values of the next object, one per column. The line counter is
  // then the line where the object starts; at the end of the input, the
  // count of its lines.
  bool read_line() override;
  // Past a refused line of JSON Lines too long to be read whole. A refused
  // object that was read whole needs no skipping; after a refusal of the
  // array around the objects, or of an object of several lines too long
  // to be read whole, the reader cannot go on.
  bool skip_bad_line() override;

  // Whether an object read had a key for column c.
  bool column_named(std::size_t c) const override { return named_[c]; }
  // The keys skipped, in the database's character set.
  std::vector<std::string> skipped_names() const override { return skipped_keys_; }

 private:
  void take_columns(const std::vector<FieldDef>& fields,
                    const std::vector<std::size_t>& columns) override;
  enum class Shape : std::uint8_t { kUnknown, kLines, kArray };
  // Where an array is read: before its first element, after an element,
  // past its end.
  enum class InArray : std::uint8_t { kFirst, kNext, kEnded };

  // Reads the first bytes of the input, up to the first that is not a
  // byte order mark or white space, to learn its shape.
  void find_shape();
  // Reads the next object (or any other value) into text_ and sets
  // object_line_; false at the end of the input.
  bool read_stream_value();
  bool read_array_element();
  // Appends the rest of the current line to text_, without its line end;
  // false when the input has ended before it.
  bool append_line();
  // After a line that opens an object and does not close it: appends the
  // lines up to the one that closes it, or to the end of the input.
  void append_lines_of_object();
  // The next byte that is not white space, counting the lines passed.
  int skip_white_space();
  // Reads the value that starts with byte c into text_, to its end.
  void read_value(int c);
  // Parses text_, the value read: by the reader's own parse where it is
  // an object of its shape, or else by the module.
  JsonParser::Object parse();
  [[noreturn]] void object_too_long();
  [[noreturn]] void array_refused(tab_json_error error, long line);
  using KeyColumn = std::pair<const std::string, std::size_t>;
  // The entry of key_columns_ for `key`: its column, or kSkippedName.
  const KeyColumn& key_column(std::string_view key);
  // The column of `key`, the member'th key of the object read: objects
  // mostly hold their keys in the order of the object before, so the key
  // at the same place in that one is tried first.
  std::size_t column_of(std::size_t member, std::string_view key);
  // The column of `key` as column_of() finds it, without looking a key up
  // for the first time: nullopt for a key no object read before held.
  std::optional<std::size_t> known_column(std::size_t member, std::string_view key);
  // Reads the object `text`, which FlatJsonObject::kReadPast readable
  // bytes follow, by the reader's own parse (FlatJsonObject)
  // where it is of its shape, every key one an object read before held,
  // named once, and every value one its column reads at once
  // (Utf8Columns::read_valid): true then, its values stored as the
  // module's parse would store them. False, for the module's parse to read
  // (and perhaps refuse) the object anew, for any other object; what it
  // stored then is all stored again.
  bool read_flat_object(std::string_view text);
  // Reads the next line of JSON Lines where it stands in the input's
  // buffer, without a copy: where the buffer holds it whole and
  // FlatJsonObject::kReadPast bytes after it, and read_flat_object takes
  // it, true then, the line passed. False, nothing passed, for the line
  // to be read as any other.
  bool read_buffered_line();
  // At the end of the input: refuses one whose every key was skipped.
  void refuse_if_no_key_named();
  // Stores the value of the member'th member of the object read.
  void store(std::size_t c, std::size_t member, const tab_json_member& m);
  // The text of the member'th member's value, a number, as it is written.
  std::string_view number_text(std::size_t member) const;
  [[noreturn]] void invalid_utf8();

  Utf8Columns columns_;
  JsonParser parser_;
  FlatJsonObject flat_;
  std::vector<FieldDef> fields_;
  std::vector<FieldKey> keys_;  // the keys a dump writes
  std::vector<std::size_t> column_of_field_;
  std::map<std::string, std::size_t, std::less<>> key_columns_;
  // The entries of the keys of the objects read by their place, for the
  // first kMaxKeysInOrder places.
  static constexpr std::size_t kMaxKeysInOrder = kMaxHeaderColumns;
  std::vector<const KeyColumn*> keys_in_order_;
  UnknownNames unknown_;
  std::vector<std::string> skipped_keys_;
  std::vector<bool> given_;  // by the object read
  std::vector<bool> named_;  // by any object read
  Shape shape_ = Shape::kUnknown;
  InArray in_array_ = InArray::kFirst;
  // The bytes of the first line that telling the shape has read (a part of
  // a byte order mark), where the first line read goes on.
  std::string first_bytes_;
  std::string text_;  // of the value read, with room for the parser's padding after it
  std::size_t text_length_ = 0;
  // Line ends read, and whether bytes of a line after them have been read.
  long lines_ = 0;
  bool line_open_ = false;
  long object_line_ = 0;  // where the value read starts
  // Within a line of JSON Lines: its line end is not read yet.
  bool in_line_ = false;
  // After a refusal the reader cannot read on from.
  bool stuck_ = false;
};

}  // namespace tab
