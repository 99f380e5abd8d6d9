#include "loader/record_builder.h"

#include "format/value_text.h"
#include "loader/messages.h"

namespace tab {

namespace {

[[noreturn]] void invalid_value(long line, const std::string& v, const char* what) {
  loader_fail(line, v + " is not a valid " + what);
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

}  // namespace

void encode_body(const std::vector<FieldDef>& fields, std::size_t empty_text_offset,
                 const std::vector<std::size_t>& columns, const std::vector<std::string>& values,
                 const std::vector<std::uint16_t>& notes, CategoryList& categories, long line,
                 std::string& body) {
  body.assign(empty_text_offset + 1, '\0');
  store_empty_values(fields, empty_text_offset, body);
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const FieldDef& f = fields[columns[c]];
    const std::string& v = values[c];
    switch (f.kind()) {
      case FieldKind::kFlag:
        store_flag_in_slot(f, body, flag_value_set(v));
        break;
      case FieldKind::kCategory:
        at_line(line, [&] { categories.add(v); });
        [[fallthrough]];
      case FieldKind::kText:
        if (v.empty()) {
          store_word(f, body, static_cast<std::uint16_t>(empty_text_offset));
        } else {
          // An offset past 16 bits cannot happen in a record that is
          // written: the record length check refuses the body first.
          store_word(f, body, static_cast<std::uint16_t>(body.size()));
          body.append(v);
          body.push_back('\0');
        }
        break;
      case FieldKind::kTime:
        if (v.empty()) {
          store_word(f, body, kNoTime);
        } else if (auto t = parse_time(v)) {
          store_word(f, body, *t);
        } else {
          invalid_value(line, v, "time");
        }
        break;
      case FieldKind::kDate:
        if (v.empty()) {
          store_date(f, body, {kNoDateByte, kNoDateByte, kNoDateByte});
        } else if (auto d = parse_date(v)) {
          store_date(f, body, *d);
        } else {
          invalid_value(line, v, "date");
        }
        break;
      case FieldKind::kChoice:
        if (flag_value_set(v)) store_choice(f, body);
        break;
      case FieldKind::kNote:
        store_word(f, body, v.empty() ? kNoNote : notes[c]);
        break;
      case FieldKind::kNoValue:
      case FieldKind::kAppDefined:
        break;
    }
  }
}

RecordBuilder::RecordBuilder(const std::vector<FieldDef>& fields, std::size_t empty_text_offset,
                             std::vector<std::size_t> columns)
    : fields_(fields),
      empty_text_offset_(empty_text_offset),
      columns_(std::move(columns)),
      notes_(columns_.size(), kNoNote) {
  body_.reserve(kMaxRecordLength);
}

void RecordBuilder::encode_line(const ValueReader& line_values, RecordNumbers next,
                                CategoryList& categories, long line) {
  const std::vector<std::string>& values = line_values.values();
  if (line_values.value_count() < columns_.size()) loader_fail(line, "not enough fields specified");
  if (line_values.value_count() > columns_.size()) loader_fail(line, "too many fields specified");
  std::uint32_t note = next.note;
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    if (!has_note(values, c)) continue;
    at_line(line, [&] {
      refuse_long_record(kTypeNote, values[c].size(), line_values.value_cut_short(c));
    });
    // A number past the highest is refused when the record is written.
    notes_[c] = static_cast<std::uint16_t>(note++);
  }
  encode_body(fields_, empty_text_offset_, columns_, values, notes_, categories, line, body_);
  at_line(line, [&] { refuse_long_record(kTypeData, body_.size(), line_values.line_cut_short()); });
}

RecordNumbers RecordBuilder::write_line(const ValueReader& line_values, RecordNumbers next,
                                        RecordSink& sink, long line) const {
  const std::vector<std::string>& values = line_values.values();
  return at_line(line, [&] {
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      if (!has_note(values, c)) continue;
      sink.write_record(new_record_header(kTypeNote, next.note, values[c].size()), values[c],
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
