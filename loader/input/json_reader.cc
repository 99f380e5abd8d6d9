/*
 * Reads one JSON object per call of read_line, from a stream of values or from one array around
 * them, and turns its members into one InputValue per column. take_columns must come first, since
 * it sizes the state kept per column; the first read_line then finds the shape of the input. The
 * flat reader tries each object, in the input buffer where possible, and what it declines goes to
 * the parser module. lines_ counts the lines ended and line_open_ tells whether the next has
 * begun; messages get their line numbers from these. After a refusal, skip_bad_line tells whether
 * reading can go on.
 */
#include "loader/input/json_reader.h"

#include <algorithm>

#include "loader/input/field_lookup.h"
#include "loader/input/json_value_bounds.h"
#include "loader/run/messages.h"

namespace tab {

namespace {

// Marks the bytes that are not UTF-8 when looking for the key they are in;
// U+FFFF is no character, so a text holds it only by mistake.
constexpr std::string_view kMarker = "\xEF\xBF\xBF";

std::string_view type_name(tab_json_kind kind) {
  switch (kind) {
    case TAB_JSON_ARRAY:
      return "an array";
    case TAB_JSON_OBJECT:
      return "an object";
    case TAB_JSON_NUMBER:
      return "a number";
    case TAB_JSON_STRING:
      return "a string";
    case TAB_JSON_TRUE:
    case TAB_JSON_FALSE:
      return "true or false";
    case TAB_JSON_NULL:
      return "null";
  }
  // Reached only by a kind outside the enum, which comes over a C interface as a plain number.
  return "a value";
}

std::string_view key_of(const tab_json_member& m) {
  return {m.key, m.key_length};
}

// The text parsed followed by the parser's padding.
void pad(std::string& text) {
  text.append(TAB_JSON_PADDING, ' ');
}

// The carriage return counts as blank, so that an empty line ended by CRLF is skipped too.
bool blank(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

// The second half of the message follows the field's kind: an array for a text field gives "is an
// array, not a string, a number or null", while true for a date field gives "is true or false, not
// a string or null".
[[noreturn]] void refuse_type(long line, std::string_view key, tab_json_kind type, FieldKind kind) {
  std::string_view takes = ", not a string or null";
  if (kind == FieldKind::kFlag || kind == FieldKind::kChoice) {
    takes = ", not true, false, 1, 0, a string or null";
  } else if (kind == FieldKind::kText || kind == FieldKind::kCategory || kind == FieldKind::kNote) {
    takes = ", not a string, a number or null";
  }
  loader_fail(line, "the value of '" + std::string(key) + "' is " + std::string(type_name(type)) +
                        std::string(takes));
}

}  // namespace

JsonReader::JsonReader(ByteSource& source, std::string label, Charset charset, UnknownNames unknown)
    : BufferedValueReader(source, std::move(label)),
      columns_(std::move(charset)),
      unknown_(unknown) {}

std::optional<ValueReader::HeaderLine> JsonReader::read_header_line() {
  return std::nullopt;
}

// Inverts `columns`: with columns {2, 5}, field 2 gets column 0 and field 5 column 1. Fields
// without a column keep 0 as well, so `columns` must hold every field that map_key can return, or
// a key of such a field would write into column 0.
void JsonReader::take_columns(const std::vector<FieldDef>& fields,
                              const std::vector<std::size_t>& columns) {
  fields_ = fields;
  keys_ = field_keys(fields);
  column_of_field_.assign(fields.size(), 0);
  for (std::size_t c = 0; c < columns.size(); ++c) column_of_field_[columns[c]] = c;
  columns_.set_columns(fields, columns);
  values_.assign(columns.size(), InputValue());
  given_.assign(columns.size(), false);
  named_.assign(columns.size(), false);
}

// Decides between lines and an array by the first byte that is not white space. A whole byte order
// mark is dropped; a part of one stays in first_bytes_ and is put before the first line's text,
// where the parse meets it.
void JsonReader::find_shape() {
  shape_ = Shape::kLines;
  int c = next();
  // A byte order mark may start the input; a part of one starts its first
  // line.
  if (c == 0xEF) {
    line_open_ = true;
    first_bytes_.push_back('\xEF');
    c = next();
    if (c == 0xBB) {
      first_bytes_.push_back('\xBB');
      c = next();
      if (c == 0xBF) {
        first_bytes_.clear();
        c = next();
      }
    }
  }
  // After part of a mark a bracket does not open an array, as the input no longer starts with it.
  if (first_bytes_.empty()) {
    while (c != InputBuffer::kEnd && json_white_space(static_cast<char>(c))) {
      if (c == '\n') ++lines_;
      line_open_ = c != '\n';
      c = next();
    }
    if (c == '[') {
      shape_ = Shape::kArray;
      line_open_ = true;
      return;
    }
  }
  // Only the byte that decided goes back. White space skipped before it stays consumed, which
  // line_open_ records if it stood on the same line.
  if (c != InputBuffer::kEnd) in_.unget();
}

// Appends the rest of the current line to text_ without its line end. A last line without a line
// end counts as a line too; false means that the input ended with no line begun.
bool JsonReader::append_line() {
  int c = next();
  if (c == InputBuffer::kEnd && !line_open_) return false;
  in_line_ = true;
  while (c != '\n' && c != InputBuffer::kEnd) {
    if (text_.size() >= kMaxLineBytes) object_too_long();
    text_.push_back(static_cast<char>(c));
    const std::string_view rest = in_.buffered();
    // The copy stops at the line end, the end of the buffer or the limit, whichever is nearest;
    // npos from find never wins. With room for 10 more bytes and 50 buffered without a line end,
    // 10 are copied and the next byte is refused by the size check above.
    const std::size_t n = std::min({rest.find('\n'), rest.size(), kMaxLineBytes - text_.size()});
    text_.append(rest.data(), n);
    in_.skip(n);
    c = next();
  }
  ++lines_;
  line_open_ = false;
  in_line_ = false;
  return true;
}

bool JsonReader::read_stream_value() {
  for (;;) {
    text_.assign(first_bytes_);
    first_bytes_.clear();
    // Set before the line is read, because object_too_long compares it with lines_ to tell a first
    // line from a later one.
    object_line_ = lines_ + 1;
    if (!append_line()) return false;
    if (!blank(text_)) return true;
  }
}

// Adds lines to text_ until the value that starts there is closed. `end` keeps its nesting between
// the calls, so each round scans only the new line: after `{"a":1,` it is still nested, and a next
// line `"b":2}` ends it. A value that is not nested, such as a broken word, takes no further
// lines.
void JsonReader::append_lines_of_object() {
  std::size_t from = 0;
  while (from < text_.size() && json_white_space(text_[from])) ++from;
  JsonValueEnd end;
  for (;;) {
    end.take(std::string_view(text_).substr(from));
    // A line end cannot be part of a string: the parse refuses it.
    if (end.ended() || !end.nested() || end.in_string()) return;
    text_.push_back('\n');
    from = text_.size();
    if (!append_line()) return;
  }
}

int JsonReader::skip_white_space() {
  for (;;) {
    const int c = next();
    if (c == InputBuffer::kEnd) return c;
    line_open_ = c != '\n';
    if (!json_white_space(static_cast<char>(c))) return c;
    if (c == '\n') ++lines_;
  }
}

// Copies one array element, whose first byte `c` is already consumed, into text_. It only finds
// where the element ends; whether it is valid JSON is left to the parse.
void JsonReader::read_value(int c) {
  JsonValueEnd end;
  const char first = static_cast<char>(c);
  end.take(std::string_view(&first, 1));
  text_.push_back(first);
  while (!end.ended()) {
    const std::string_view rest = in_.buffered();
    // next() refills an empty buffer, and unget puts its byte back so that buffered() shows it in
    // the next round.
    if (rest.empty()) {
      // A value cut short at the end of the input is refused by the parse.
      if (next() == InputBuffer::kEnd) return;
      in_.unget();
      continue;
    }
    const std::size_t n = end.take(rest);
    // Checked before the append, so text_ never exceeds the limit and the subtraction cannot wrap
    // below zero.
    if (n > kMaxLineBytes - text_.size()) object_too_long();
    text_.append(rest.data(), n);
    const std::string_view taken = rest.substr(0, n);
    for (std::size_t at = taken.find('\n'); at != taken.npos; at = taken.find('\n', at + 1)) {
      ++lines_;
    }
    // Nothing may have been taken, and back() of an empty view is undefined.
    if (n > 0) line_open_ = taken.back() != '\n';
    in_.skip(n);
  }
}

// Takes the next element of the array into text_, or returns false once the closing bracket is
// read and only white space follows it. `[]` ends at once, while `[{},]` is refused: the comma has
// been passed, so the bracket stands where an element must.
bool JsonReader::read_array_element() {
  if (in_array_ == InArray::kEnded) return false;
  int c = skip_white_space();
  if (c == ']') {
    if (skip_white_space() != InputBuffer::kEnd) {
      array_refused(TAB_JSON_TRAILING_CONTENT, lines_ + 1);
    }
    in_array_ = InArray::kEnded;
    // Counts a last line that has no line end, so that lines_ is the number of lines in the input.
    lines_ += line_open_ ? 1 : 0;
    line_open_ = false;
    return false;
  }
  if (in_array_ == InArray::kNext) {
    // A comma after every element but the last.
    if (c == ',') {
      c = skip_white_space();
    } else if (c != InputBuffer::kEnd) {
      array_refused(TAB_JSON_TAPE_ERROR, lines_ + 1);
    }
  }
  if (c == InputBuffer::kEnd) {
    array_refused(TAB_JSON_INCOMPLETE_ARRAY_OR_OBJECT, lines_ + (line_open_ ? 1 : 0));
  }
  // An element missing before a comma or the closing bracket.
  if (c == ',' || c == ']') array_refused(TAB_JSON_TAPE_ERROR, lines_ + 1);
  in_array_ = InArray::kNext;
  object_line_ = lines_ + 1;
  text_.clear();
  read_value(c);
  return true;
}

// Objects tend to repeat their keys in the same order, so the entry last seen at this position is
// compared first, which saves a lookup. The list holds pointers into key_columns_, whose entries
// must therefore stay in place while it grows. A stale pointer costs only the lookup, as the key
// is compared each time.
std::size_t JsonReader::column_of(std::size_t member, std::string_view key) {
  if (member < keys_in_order_.size() && keys_in_order_[member]->first == key) {
    return keys_in_order_[member]->second;
  }
  const KeyColumn& entry = key_column(key);
  if (member < kMaxKeysInOrder) {
    if (member >= keys_in_order_.size()) keys_in_order_.resize(member + 1, &entry);
    keys_in_order_[member] = &entry;
  }
  return entry.second;
}

// Like column_of, but never learns a key: an unknown one gives nullopt, so that its mapping, and
// any refusal of it, happens on the parser module's path.
std::optional<std::size_t> JsonReader::known_column(std::size_t member, std::string_view key) {
  if (member < keys_in_order_.size() && keys_in_order_[member]->first == key) {
    return keys_in_order_[member]->second;
  }
  const auto it = key_columns_.find(key);
  if (it == key_columns_.end()) return std::nullopt;
  if (member < keys_in_order_.size()) keys_in_order_[member] = &*it;
  return it->second;
}

// Fills values_ from an object the flat reader can take, or returns false to leave it to the
// parser module. A false return may leave given_ and values_ half filled, which is harmless
// because read_line resets or refills both; named_ and line_cut_short_ change only once every
// member is accepted. A key must have been seen on the module's path before, so an object with a
// new key always returns false.
bool JsonReader::read_flat_object(std::string_view text) {
  if (!flat_.parse(text)) return false;
  given_.assign(given_.size(), false);
  bool cut_short = false;
  for (std::size_t member = 0; member < flat_.members().size(); ++member) {
    const tab_json_member& m = flat_.members()[member];
    const std::optional<std::size_t> c = known_column(member, key_of(m));
    if (!c) return false;
    const std::string_view value(m.value, m.value_length);
    if (*c == kSkippedName) {
      // The module checks that the value of a key skipped is UTF-8.
      if (m.kind == TAB_JSON_STRING && valid_utf8_prefix(value) != value.size()) return false;
      continue;
    }
    if (given_[*c]) return false;
    given_[*c] = true;
    const FieldKind kind = columns_.kind(*c);
    if (m.kind == TAB_JSON_TRUE || m.kind == TAB_JSON_FALSE) {
      if (kind != FieldKind::kFlag && kind != FieldKind::kChoice) return false;
      values_[*c].set_flag(m.kind == TAB_JSON_TRUE);
      continue;
    }
    if (!columns_.read_valid(*c, value, values_[*c])) return false;
    cut_short = cut_short || values_[*c].cut_short();
  }
  for (std::size_t c = 0; c < given_.size(); ++c) {
    if (given_[c]) {
      named_[c] = true;
    } else {
      columns_.read(c, "", line_, values_[c]);
    }
  }
  line_cut_short_ = cut_short;
  return true;
}

// Maps a key once and remembers the result, skipped keys included. A key that map_key refuses is
// not stored, so it is refused again wherever it returns.
const JsonReader::KeyColumn& JsonReader::key_column(std::string_view key) {
  if (auto it = key_columns_.find(key); it != key_columns_.end()) return *it;
  std::string name = columns_.name_in_set(key, line_);
  const std::size_t field = map_key(fields_, keys_, name, line_, unknown_);
  std::size_t c = kSkippedName;
  if (field != kSkippedName) {
    c = column_of_field_[field];
  } else if (skipped_keys_.size() == kMaxSkippedKeys) {
    // Later objects could bring ever more unknown keys, so this refusal ends the reading instead
    // of skipping one object.
    stuck_ = true;
    loader_fail(line_, "more than " + std::to_string(kMaxSkippedKeys) + " keys name no field");
  } else {
    skipped_keys_.push_back(std::move(name));
  }
  return *key_columns_.emplace(std::string(key), c).first;
}

// Runs at the end of the input. It refuses only where keys were skipped and none ever named a
// field; an input without objects, or with empty ones only, passes.
void JsonReader::refuse_if_no_key_named() {
  if (skipped_keys_.empty() || std::find(named_.begin(), named_.end(), true) != named_.end()) {
    return;
  }
  stuck_ = true;
  loader_fail(line_, "no field mappings found (no key names a field)");
}

std::string_view JsonReader::number_text(std::size_t member) const {
  return member_value_text(std::string_view(text_.data(), text_length_), member);
}

// Reads one member from the parser module into its column. Null becomes the empty text, as for a
// key not given. `member` is the position in the object, by which number_text finds a number,
// since the module hands no text for one.
void JsonReader::store(std::size_t c, std::size_t member, const tab_json_member& m) {
  const FieldKind kind = columns_.kind(c);
  const bool flag = kind == FieldKind::kFlag || kind == FieldKind::kChoice;
  const bool textual =
      kind == FieldKind::kText || kind == FieldKind::kCategory || kind == FieldKind::kNote;
  std::string_view text;
  switch (m.kind) {
    case TAB_JSON_STRING:
      text = std::string_view(m.value, m.value_length);
      break;
    case TAB_JSON_NULL:
      break;
    case TAB_JSON_TRUE:
    case TAB_JSON_FALSE:
      if (!flag) refuse_type(line_, key_of(m), m.kind, kind);
      return values_[c].set_flag(m.kind == TAB_JSON_TRUE);
    case TAB_JSON_NUMBER:
      // A number is read in the text it is written in: a text keeps it as
      // it is, a flag reads it by its forms, a refusal names it.
      if (!flag && !textual) refuse_type(line_, key_of(m), m.kind, kind);
      text = number_text(member);
      break;
    default:
      refuse_type(line_, key_of(m), m.kind, kind);
  }
  columns_.read(c, text, line_, values_[c]);
  line_cut_short_ = line_cut_short_ || values_[c].cut_short();
}

// Always throws. `object_text` must hold a byte that is not UTF-8, or `first` would lie past its
// end. A text that already contains the marker gets the message without a key, because its own
// marker could not be told from an added one.
void JsonReader::invalid_utf8() {
  const std::string_view object_text(text_.data(), text_length_);
  std::size_t first = valid_utf8_prefix(object_text);
  const std::string byte =
      "byte " + byte_name(static_cast<unsigned char>(object_text[first])) + " is not valid UTF-8";
  if (object_text.find(kMarker) == std::string_view::npos) {
    // The same text with every byte that is not UTF-8 marked, to find the
    // key or value it belongs to.
    std::string marked;
    // Each bad byte becomes one marker and the scan resumes right after it: `a`, 0xFF, `b` turns
    // into `a`, the marker, `b`. If the marked text still fails to parse, it has no members and
    // the plain message below is used.
    for (std::string_view rest = object_text; !rest.empty();) {
      const std::size_t valid = valid_utf8_prefix(rest);
      marked.append(rest.substr(0, valid));
      if (valid == rest.size()) break;
      marked.append(kMarker);
      rest.remove_prefix(valid + 1);
    }
    const std::size_t length = marked.size();
    pad(marked);
    const JsonParser::Object object = parser_.parse(marked.data(), length);
    for (const tab_json_member& m : object.members) {
      const std::string_view key = key_of(m);
      // Such a key is not quoted, since its text here holds the marker instead of the input's
      // byte.
      if (key.find(kMarker) != std::string_view::npos) loader_fail(line_, "a key: " + byte);
      if (m.kind == TAB_JSON_STRING &&
          std::string_view(m.value, m.value_length).find(kMarker) != std::string_view::npos) {
        loader_fail(line_, "field '" + std::string(key) + "': " + byte);
      }
    }
  }
  loader_fail(line_, byte);
}

// text_ must come without padding, as its size is taken as the length. It is left padded, so
// callers cut it back to text_length_ before they append or parse again.
JsonParser::Object JsonReader::parse() {
  text_length_ = text_.size();
  pad(text_);
  return parser_.parse(text_.data(), text_length_);
}

// While the first line of a value is read, object_line_ is lines_ + 1, and skip_bad_line can drop
// the rest of that line. For a later line or an array element the end of the object is unknown, so
// reading stops for good.
void JsonReader::object_too_long() {
  const std::string limit = std::to_string(kMaxLineBytes) + " bytes";
  if (shape_ == Shape::kLines && object_line_ == lines_ + 1) {
    loader_fail(lines_ + 1, "line longer than " + limit);
  }
  stuck_ = true;
  loader_fail(object_line_, "object longer than " + limit);
}

void JsonReader::array_refused(tab_json_error error, long line) {
  stuck_ = true;
  loader_fail(line, "invalid JSON: " + std::string(parser_.error_message(error)));
}

// Reads a line where it lies in the input buffer, without copying it to text_. Nothing is consumed
// on a false return, so read_line can take the same line the longer way. A line partly consumed,
// or one with bytes waiting in first_bytes_, cannot be read in place.
bool JsonReader::read_buffered_line() {
  if (shape_ != Shape::kLines || line_open_ || !first_bytes_.empty()) return false;
  const std::string_view rest = in_.buffered();
  const std::size_t end = rest.find('\n');
  // The flat reader reads past the end of its text, so kReadPast bytes from the line end on must
  // already be in the buffer.
  if (end == std::string_view::npos || rest.size() - end < FlatJsonObject::kReadPast) return false;
  line_ = lines_ + 1;
  count_ = values_.size();
  if (!read_flat_object(rest.substr(0, end))) return false;
  in_.skip(end + 1);
  ++lines_;
  object_line_ = lines_;
  return true;
}

bool JsonReader::read_line() {
  if (shape_ == Shape::kUnknown) find_shape();
  if (read_buffered_line()) return true;
  if (!(shape_ == Shape::kArray ? read_array_element() : read_stream_value())) {
    line_ = lines_;
    refuse_if_no_key_named();
    return false;
  }
  line_ = object_line_;
  count_ = values_.size();
  text_length_ = text_.size();
  pad(text_);
  if (read_flat_object(std::string_view(text_.data(), text_length_))) return true;
  // Removes the padding so that parse() does not count it as part of the object.
  text_.resize(text_length_);
  JsonParser::Object object = parse();
  const auto invalid = [&] {
    return object.status == TAB_JSON_INVALID || object.status == TAB_JSON_INVALID_UTF8;
  };
  if (invalid() && shape_ == Shape::kLines) {
    // Perhaps the first line of an object of several lines.
    text_.resize(text_length_);
    const long first_line = lines_;
    append_lines_of_object();
    // If no line was added, the first parse and its message still stand.
    if (lines_ != first_line) {
      text_length_ = text_.size();
      pad(text_);
      if (read_flat_object(std::string_view(text_.data(), text_length_))) return true;
      text_.resize(text_length_);
      object = parse();
    }
  }
  if (invalid()) {
    if (object.status == TAB_JSON_INVALID_UTF8) invalid_utf8();
    loader_fail(line_, "invalid JSON: " + std::string(object.message));
  }
  if (object.status == TAB_JSON_NOT_OBJECT) {
    // The two are equal only if the value ended on the line it began on.
    const bool one_line = shape_ == Shape::kLines && object_line_ == lines_;
    loader_fail(line_,
                one_line ? "the line is not a JSON object" : "the value is not a JSON object");
  }
  given_.assign(given_.size(), false);
  line_cut_short_ = false;
  for (std::size_t member = 0; member < object.members.size(); ++member) {
    const tab_json_member& m = object.members[member];
    const std::size_t c = column_of(member, key_of(m));
    if (c == kSkippedName) continue;
    if (given_[c]) {
      loader_fail(line_,
                  std::string("'").append(key_of(m)) + "' names the field of an earlier key");
    }
    given_[c] = true;
    named_[c] = true;
    store(c, member, m);
  }
  // Columns without a key get the empty text, or they would keep the values of an earlier object.
  for (std::size_t c = 0; c < given_.size(); ++c) {
    if (!given_[c]) columns_.read(c, "", line_, values_[c]);
  }
  return true;
}

// Makes the reader ready for the next object after a refusal, or returns false where the input
// failed or the place to go on is lost.
bool JsonReader::skip_bad_line() {
  if (in_.error() != 0 || stuck_) return false;
  // Only a line too long is refused before its end is read.
  while (in_line_) {
    int c = next();
    if (c == '\n' || c == InputBuffer::kEnd) {
      ++lines_;
      in_line_ = false;
    }
  }
  // Left set, it would make append_line report one more line at the end of the input.
  line_open_ = false;
  return true;
}

}  // namespace tab
