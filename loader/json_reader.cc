/*
 * Turns each JSON Lines object into one row of values, one per column. set_columns() must come
 * first, as it sizes the row and builds the lookup from field to column. read_line() then fetches
 * a padded line, parses it, sends each key through column_of() and its value through store(), and
 * reads empty text into the columns that no key named. Refusals leave through loader_fail with the
 * line number, and in_line_ tells skip_bad_line() whether the rest of the refused line is still
 * unread.
 */
#include "loader/json_reader.h"

#include "loader/field_lookup.h"
#include "loader/messages.h"

namespace tab {

namespace {

// Marks the bytes that are not UTF-8 when looking for the key they are in;
// U+FFFF is no character, so a text holds it only by mistake.
constexpr std::string_view kMarker = "\xEF\xBF\xBF";

// Words for the refusal in store(). simdjson splits numbers into three types, a distinction JSON
// itself does not make, so all three share one name.
std::string_view type_name(simdjson::dom::element_type t) {
  using T = simdjson::dom::element_type;
  switch (t) {
    case T::ARRAY:
      return "an array";
    case T::OBJECT:
      return "an object";
    case T::INT64:
    case T::UINT64:
    case T::DOUBLE:
      return "a number";
    case T::STRING:
      return "a string";
    case T::BOOL:
      return "true or false";
    case T::NULL_VALUE:
      return "null";
  }
  return "a value";
}

// An empty line counts as blank, and so does a lone CR, which is what an empty line ending in CR
// LF leaves.
bool blank(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

}  // namespace

JsonReader::JsonReader(ByteSource& source, std::string label, Charset charset)
    : BufferedValueReader(source, std::move(label)), columns_(std::move(charset)) {}

std::optional<ValueReader::HeaderLine> JsonReader::read_header_line() {
  return std::nullopt;
}

void JsonReader::set_columns(const std::vector<FieldDef>& fields,
                             const std::vector<std::size_t>& columns) {
  fields_ = fields;
  keys_ = field_keys(fields);
  column_of_field_.assign(fields.size(), 0);
  // Inverts `columns`, which lists field indexes by column: {2, 0, 1} makes column_of_field_ {1,
  // 2, 0}, so field 2 goes to column 0.
  for (std::size_t c = 0; c < columns.size(); ++c) column_of_field_[columns[c]] = c;
  columns_.set_columns(fields, columns);
  values_.assign(columns.size(), InputValue());
  given_.assign(columns.size(), false);
}

bool JsonReader::read_text_line() {
  for (;;) {
    line_text_.clear();
    int c = next();
    if (c == InputBuffer::kEnd) return false;
    in_line_ = true;
    while (c != '\n' && c != InputBuffer::kEnd) {
      if (line_text_.size() == kMaxLineBytes) {
        // line_ counts only lines read to their end, so the one being read is line_ + 1. in_line_
        // stays true here, which makes skip_bad_line() read on to the line end.
        loader_fail(line_ + 1, "line longer than " + std::to_string(kMaxLineBytes) + " bytes");
      }
      line_text_.push_back(static_cast<char>(c));
      std::string_view rest = in_.buffered();
      std::size_t n = std::min(rest.find('\n'), rest.size());
      // Stops at the limit as well as at the line feed: a line of exactly kMaxLineBytes still
      // passes, and one more byte is refused at the top of the loop.
      n = std::min(n, kMaxLineBytes - line_text_.size());
      line_text_.append(rest.data(), n);
      in_.skip(n);
      c = next();
    }
    ++line_;
    in_line_ = false;
    // A byte order mark may start the input.
    if (line_ == 1 && line_text_.starts_with("\xEF\xBB\xBF")) line_text_.erase(0, 3);
    if (blank(line_text_)) continue;
    line_length_ = line_text_.size();
    // simdjson may read up to SIMDJSON_PADDING bytes past the text, and read_line() tells it not
    // to make a padded copy. line_length_ keeps the length without the padding.
    line_text_.resize(line_length_ + simdjson::SIMDJSON_PADDING, ' ');
    return true;
  }
}

// Keys are cached with their column, so map_key() runs only for a key not met before.
std::size_t JsonReader::column_of(std::string_view key) {
  if (auto it = key_columns_.find(key); it != key_columns_.end()) return it->second;
  const std::size_t c =
      column_of_field_[map_key(fields_, keys_, columns_.name_in_set(key, line_), line_)];
  key_columns_.emplace(std::string(key), c);
  return c;
}

void JsonReader::store(std::size_t c, std::string_view key, simdjson::dom::element value) {
  using T = simdjson::dom::element_type;
  const FieldKind kind = columns_.kind(c);
  const bool flag = kind == FieldKind::kFlag || kind == FieldKind::kChoice;
  std::string_view text;
  switch (value.type()) {
    case T::STRING:
      text = value.get_string().value_unsafe();
      break;
    case T::NULL_VALUE:
      break;
    case T::BOOL:
      // For a kind that is neither flag nor choice, a bool falls through both tests to the
      // refusal.
      if (flag) return values_[c].set_flag(value.get_bool().value_unsafe());
      [[fallthrough]];
    case T::INT64:
    case T::UINT64:
    case T::DOUBLE:
      // A number is read in its JSON form, which a refusal names.
      if (flag) return columns_.read(c, simdjson::minify(value), line_, values_[c]);
      [[fallthrough]];
    default:
      loader_fail(
          line_,
          "the value of '" + std::string(key) + "' is " + std::string(type_name(value.type())) +
              (flag ? ", not true, false, 1, 0, a string or null" : ", not a string or null"));
  }
  columns_.read(c, text, line_, values_[c]);
  line_cut_short_ = line_cut_short_ || values_[c].cut_short();
}

// Names the key or the top-level string field that holds a bad byte where it can. A line that
// already holds kMarker, JSON that is broken in other ways too, or a bad byte inside a nested
// value gets the message with the byte alone.
void JsonReader::invalid_utf8() {
  const std::string_view line(line_text_.data(), line_length_);
  std::size_t first = valid_utf8_prefix(line);
  const std::string byte =
      "byte " + byte_name(static_cast<unsigned char>(line[first])) + " is not valid UTF-8";
  if (line.find(kMarker) == std::string_view::npos) {
    // The same line with every byte that is not UTF-8 marked, to find the
    // key or value it belongs to.
    std::string marked;
    // Each bad byte becomes one marker: for a, 0xFF, b the first pass copies a, adds the marker
    // and drops two bytes, and the second copies b and stops.
    for (std::string_view rest = line; !rest.empty();) {
      const std::size_t valid = valid_utf8_prefix(rest);
      marked.append(rest.substr(0, valid));
      if (valid == rest.size()) break;
      marked.append(kMarker);
      rest.remove_prefix(valid + 1);
    }
    simdjson::dom::parser parser;
    simdjson::dom::object object;
    if (!parser.parse(marked).get_object().get(object)) {
      for (auto [key, value] : object) {
        if (key.find(kMarker) != std::string_view::npos) loader_fail(line_, "a key: " + byte);
        std::string_view text;
        if (!value.get_string().get(text) && text.find(kMarker) != std::string_view::npos) {
          loader_fail(line_, "field '" + std::string(key) + "': " + byte);
        }
      }
    }
  }
  loader_fail(line_, byte);
}

bool JsonReader::read_line() {
  if (!read_text_line()) return false;
  count_ = values_.size();
  simdjson::dom::element doc;
  if (auto error = parser_.parse(line_text_.data(), line_length_, false).get(doc)) {
    if (error == simdjson::UTF8_ERROR) invalid_utf8();
    loader_fail(line_, std::string("invalid JSON: ") + simdjson::error_message(error));
  }
  simdjson::dom::object object;
  if (doc.get_object().get(object)) loader_fail(line_, "the line is not a JSON object");
  given_.assign(given_.size(), false);
  line_cut_short_ = false;
  for (auto [key, value] : object) {
    const std::size_t c = column_of(key);
    // A field can be reached by its dump key and by its header name, so repeats are found by
    // column and not by the text of the key.
    if (given_[c]) {
      loader_fail(line_, "'" + std::string(key) + "' names the field of an earlier key");
    }
    given_[c] = true;
    store(c, key, value);
  }
  for (std::size_t c = 0; c < given_.size(); ++c) {
    if (!given_[c]) columns_.read(c, "", line_, values_[c]);
  }
  return true;
}

bool JsonReader::skip_bad_line() {
  if (in_.error() != 0) return false;
  // Only a line too long is refused before its end is read.
  while (in_line_) {
    int c = next();
    if (c == '\n' || c == InputBuffer::kEnd) {
      ++line_;
      in_line_ = false;
    }
  }
  return true;
}

}  // namespace tab
