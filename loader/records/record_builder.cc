#include "loader/records/record_builder.h"

#include <algorithm>
#include <array>
#include <optional>

#include "format/bytes.h"
#include "format/value_text.h"
#include "loader/run/messages.h"

namespace tab {

namespace {

// What a value holds, as its reader read it or, for a text, read by the
// native rules: whether a flag or choice is set, the stored time (kNoTime
// for an empty text), the stored date (three kNoDateByte for an empty
// text). A text that is not a valid time or date is refused.
bool flag_set(const InputValue& v) {
  return v.form() == InputValue::Form::kFlag ? v.flag() : flag_value_set(v.text());
}

std::uint16_t stored_time(const InputValue& v, const FieldDef& f, long line) {
  if (v.form() == InputValue::Form::kTime) return v.time();
  if (v.text().empty()) return kNoTime;
  if (const std::optional<std::uint16_t> minutes = parse_time(v.text())) return *minutes;
  refuse_value(line, v.text(), "time", f.name());
}

std::array<std::uint8_t, 3> stored_date(const InputValue& v, const FieldDef& f, long line) {
  if (v.form() == InputValue::Form::kDate) return v.date();
  if (v.text().empty()) return {kNoDateByte, kNoDateByte, kNoDateByte};
  if (const auto stored = parse_date(v.text())) return *stored;
  refuse_value(line, v.text(), "date", f.name());
}

// A byte-sized flag without the indirect flag owns one byte of the fixed
// part: the byte after it is the next slot, or the zero byte at empty_text_offset that
// empty texts point at. Only the mask bits of its own byte are written.
void store_flag_in_slot(const FieldDef& f, std::string& body, bool set) {
  if (f.type() != kFieldFlagByte || f.indirect()) return store_flag(f, body, set);
  const auto mask = static_cast<unsigned char>(f.mask() & 0xFF);
  auto& slot = reinterpret_cast<unsigned char&>(body[f.data_offset()]);
  slot = static_cast<unsigned char>(set ? slot | mask : slot & ~mask);
}

// Gives every field its stored form of "no value" before the columns are
// encoded, so that a field the header line does not name reads back empty:
// zero bytes would read as the text at offset 0, the time 00:00, the date
// 1 January 1900 and a reference to note 0. Flags and choices are clear as
// zero bytes.
void store_empty_values(const std::vector<FieldDef>& fields, std::size_t empty_text_offset,
                        std::string& body) {
  for (const FieldDef& f : fields) {
    if (f.no_data()) continue;
    switch (f.kind()) {
      case FieldKind::kText:
      case FieldKind::kCategory:
        store_word(f, body, static_cast<std::uint16_t>(empty_text_offset));
        break;
      case FieldKind::kTime:
        store_word(f, body, kNoTime);
        break;
      case FieldKind::kDate:
        store_date(f, body, {kNoDateByte, kNoDateByte, kNoDateByte});
        break;
      case FieldKind::kNote:
        store_word(f, body, kNoNote);
        break;
      default:
        break;
    }
  }
}

// Two choice fields on one byte (one data offset) with different values
// cannot both be set: the byte holds one value. A set choice whose byte no
// longer holds its value after the line is encoded lost it to another
// field; the choice that took it is looked for among the set choices, as a
// flag sharing the byte changes it too.
// `columns[c]` holds the field (.field) and kind (.kind) of column c.
template <typename Columns>
void refuse_choices_of_one_byte(const Columns& columns, const std::vector<InputValue>& values,
                                const std::string& body, long line) {
  const auto set_choice = [&](std::size_t c) {
    return columns[c].kind == FieldKind::kChoice && flag_set(values[c]);
  };
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const FieldDef& f = *columns[c].field;
    if (!set_choice(c) || byte_at(body, f.data_offset()) == f.choice_value()) continue;
    for (std::size_t d = 0; d < columns.size(); ++d) {
      const FieldDef& other = *columns[d].field;
      if (!set_choice(d) || other.data_offset() != f.data_offset() ||
          other.choice_value() == f.choice_value()) {
        continue;
      }
      const FieldDef& first = *columns[std::min(c, d)].field;
      const FieldDef& second = *columns[std::max(c, d)].field;
      loader_fail(line, "fields '" + std::string(first.name()) + "' and '" +
                            std::string(second.name()) + "' are choices of one byte: set only one");
    }
  }
}

}  // namespace

BodyEncoder::BodyEncoder(const std::vector<FieldDef>& fields, std::size_t empty_text_offset,
                         const std::vector<std::size_t>& columns)
    : empty_fixed_part_(empty_text_offset + 1, '\0'),
      empty_text_offset_(static_cast<std::uint16_t>(empty_text_offset)) {
  store_empty_values(fields, empty_text_offset, empty_fixed_part_);
  columns_.reserve(columns.size());
  for (std::size_t c : columns) columns_.push_back({&fields[c], fields[c].kind()});
}

void BodyEncoder::encode(const std::vector<InputValue>& values,
                         const std::vector<std::uint16_t>& notes, CategoryList& categories,
                         long line, std::string& body) const {
  body.assign(empty_fixed_part_);
  bool choice_set = false;
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    const FieldDef& f = *columns_[c].field;
    const InputValue& v = values[c];
    switch (columns_[c].kind) {
      case FieldKind::kFlag:
        store_flag_in_slot(f, body, flag_set(v));
        break;
      case FieldKind::kCategory:
        at_field(line, f.name(), [&] { categories.add(v.text()); });
        [[fallthrough]];
      case FieldKind::kText:
        if (v.text().empty()) {
          store_word(f, body, empty_text_offset_);
        } else {
          // An offset past 16 bits cannot happen in a record that is
          // written: the record length check refuses the body first.
          store_word(f, body, static_cast<std::uint16_t>(body.size()));
          body.append(v.text());
          body.push_back('\0');
        }
        break;
      case FieldKind::kTime:
        store_word(f, body, stored_time(v, f, line));
        break;
      case FieldKind::kDate:
        store_date(f, body, stored_date(v, f, line));
        break;
      case FieldKind::kChoice:
        if (flag_set(v)) {
          store_choice(f, body);
          choice_set = true;
        }
        break;
      case FieldKind::kNote:
        store_word(f, body, v.text().empty() ? kNoNote : notes[c]);
        break;
      case FieldKind::kNoValue:
      case FieldKind::kAppDefined:
        break;
    }
  }
  if (choice_set) refuse_choices_of_one_byte(columns_, values, body, line);
}

void encode_body(const std::vector<FieldDef>& fields, std::size_t empty_text_offset,
                 const std::vector<std::size_t>& columns, const std::vector<InputValue>& values,
                 const std::vector<std::uint16_t>& notes, CategoryList& categories, long line,
                 std::string& body) {
  BodyEncoder(fields, empty_text_offset, columns).encode(values, notes, categories, line, body);
}

RecordBuilder::RecordBuilder(const std::vector<FieldDef>& fields, std::size_t empty_text_offset,
                             std::vector<std::size_t> columns)
    : fields_(fields),
      empty_text_offset_(empty_text_offset),
      columns_(std::move(columns)),
      encoder_(fields_, empty_text_offset_, columns_),
      notes_(columns_.size(), kNoNote) {
  for (std::size_t c : columns_) note_columns_.push_back(fields_[c].kind() == FieldKind::kNote);
  body_.reserve(kMaxRecordLength);
}

void RecordBuilder::encode_line(const ValueReader& line_values, RecordNumbers next,
                                CategoryList& categories, long line) {
  const std::vector<InputValue>& values = line_values.values();
  if (line_values.value_count() < columns_.size()) loader_fail(line, "not enough fields specified");
  if (line_values.value_count() > columns_.size()) loader_fail(line, "too many fields specified");
  std::uint32_t note = next.note;
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    if (!has_note(values, c)) continue;
    at_field(line, fields_[columns_[c]].name(), [&] {
      refuse_long_record(kTypeNote, values[c].text().size(), values[c].cut_short());
    });
    // A number past the highest is refused when the record is written.
    notes_[c] = static_cast<std::uint16_t>(note++);
  }
  encoder_.encode(values, notes_, categories, line, body_);
  try {
    refuse_long_record(kTypeData, body_.size(), line_values.line_cut_short());
  } catch (const Error& e) {
    loader_fail(line, e.what() + field_note(fields_[columns_[longest_text(values)]].name()));
  }
}

std::size_t RecordBuilder::longest_text(const std::vector<InputValue>& values) const {
  std::size_t longest = 0, length = 0;
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    const FieldKind kind = fields_[columns_[c]].kind();
    if (kind != FieldKind::kText && kind != FieldKind::kCategory) continue;
    if (values[c].cut_short()) return c;
    if (values[c].text().size() > length) {
      longest = c;
      length = values[c].text().size();
    }
  }
  return longest;
}

RecordNumbers RecordBuilder::write_line(const ValueReader& line_values, RecordNumbers next,
                                        RecordSink& sink, long line) const {
  const std::vector<InputValue>& values = line_values.values();
  return at_line(line, [&] {
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      if (!has_note(values, c)) continue;
      const std::string_view note = values[c].text();
      sink.write_record(new_record_header(kTypeNote, next.note, note.size()), note,
                        "can't write record");
      ++next.note;
    }
    sink.write_record(new_record_header(kTypeData, next.data, body_.size()), body_,
                      "can't write record");
    ++next.data;
    return next;
  });
}

RecordNumbers load_records(ValueReader& reader, const std::vector<FieldDef>& fields,
                           std::size_t empty_text_offset, const std::vector<std::size_t>& columns,
                           CategoryList& categories, RecordNumbers next, RecordSink& sink) {
  RecordBuilder builder(fields, empty_text_offset, columns);
  reader.set_value_limit(builder.value_limit());
  while (reader.read_line()) {
    const long line = reader.line_counter();
    builder.encode_line(reader, next, categories, line);
    next = builder.write_line(reader, next, sink, line);
  }
  return next;
}

}  // namespace tab
