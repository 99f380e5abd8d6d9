#include "dumper/record_dumper.h"

#include <algorithm>
#include <optional>

#include "dumper/messages.h"
#include "format/acceptance.h"
#include "format/error.h"
#include "format/field_name.h"
#include "format/value_text.h"

namespace tab {

RecordDumper::RecordDumper(const RecordDumpOptions& options, ByteFile& file,
                           const DatabaseHeader& header, ValueWriter& writer, Output& warn)
    : options_(options),
      file_(file),
      header_(header),
      reader_(file),
      writer_(writer),
      warn_(warn) {}

void RecordDumper::warning(const std::string& text) {
  if (!options_.warnings) return;
  write_dumper_warning(warn_, text);
}

std::string RecordDumper::field_pass() {
  RecordStream stream(reader_, header_);
  std::vector<FieldDef> table;  // every FIELDDEF, in stream order
  while (stream.next()) {
    const RecordHeader& h = stream.header();
    if (h.type == kTypeNote) {
      // Grown to the highest number met, doubling.
      if (notes_.size() <= h.number) {
        notes_.resize(std::max<std::size_t>(std::size_t{h.number} + 1, 2 * notes_.size()));
      }
      NoteLocation& loc = notes_[h.number];
      if (loc.body_offset == 0) {
        loc.body_offset = stream.body_offset();
        loc.body_length = static_cast<std::uint16_t>(h.body_length());
      }
      continue;
    }
    if (h.type != kTypeFieldDef) continue;
    // The columns of a dump are the fields a load takes.
    const FieldDef& f = table.emplace_back(FieldDef::from_body(stream.body()));
    if (field_refusal(f) == FieldRefusal::kAppDefined) {
      warning("application-defined field '" + std::string(f.name()) + "' skipped");
    }
  }
  // The keys of the fields a load takes, of which the dumped ones are all
  // but the notes under -o.
  std::vector<std::string> keys;
  for (FieldKey& k : field_keys(table)) {
    if (!options_.note_fields && table[k.field].type() == kFieldNote) continue;
    fields_.push_back(table[k.field]);
    keys.push_back(std::move(k.key));
  }
  // The line is written once the pass is through, so a damaged FIELDDEF
  // never leaves half a line behind.
  for (const FieldDef& f : fields_) kinds_.push_back(f.kind());
  writer_.start(fields_, keys);
  if (options_.header_line) writer_.header_line();
  return stream.damage();
}

void RecordDumper::record_pass() {
  RecordStream stream(reader_, header_);
  while (stream.next()) {
    const RecordHeader& h = stream.header();
    if (h.type > kLastKnownType && !warned_app_records_) {
      warning("database contains application-specific records not handled by tabspill");
      warned_app_records_ = true;
    }
    if (h.type != kTypeData || h.deleted()) continue;
    record_number_ = h.number;
    record_offset_ = stream.offset();
    dump_record(stream.body());
  }
  // A record length below 6 leaves no way to find the next record; a file
  // cut short has lost the records after the cut.
  if (!stream.damage().empty()) throw Error(stream.damage());
}

void RecordDumper::dump_record(std::string_view body) {
  writer_.begin_record(record_number_);
  // The bounds held in locals: dump_value, a call, could change the members
  // as far as the compiler knows, and they were loaded again for each value.
  const FieldDef* const fields = fields_.data();
  const FieldKind* const kinds = kinds_.data();
  const std::size_t count = fields_.size();
  for (std::size_t k = 0; k < count; ++k) dump_value(fields[k], kinds[k], body);
  writer_.end_record();
}

void RecordDumper::warn_value_outside_record() {
  if (warned_outside_) return;
  warned_outside_ = true;
  warning("database contains records with fields outside their record (first: record " +
          std::to_string(record_number_) + " at offset " + std::to_string(record_offset_) + ")");
}

void RecordDumper::warn_unloadable_value() {
  if (warned_unloadable_) return;
  warned_unloadable_ = true;
  warning(
      "database contains times or dates that tabfill cannot load, written as no value "
      "(first: record " +
      std::to_string(record_number_) + " at offset " + std::to_string(record_offset_) + ")");
}

void RecordDumper::dump_value(const FieldDef& f, FieldKind kind, std::string_view body) {
  switch (kind) {
    case FieldKind::kFlag:
    case FieldKind::kChoice: {
      auto set = kind == FieldKind::kFlag ? read_flag(f, body) : read_choice(f, body);
      if (!set) warn_value_outside_record();
      return writer_.flag(set.value_or(false));
    }
    case FieldKind::kText:
    case FieldKind::kCategory: {
      auto text = read_text(f, body);
      if (!text) warn_value_outside_record();
      return writer_.text(text.value_or(std::string_view()));
    }
    case FieldKind::kTime: {
      auto minutes = read_word(f, body);
      if (!minutes) {
        warn_value_outside_record();
        return writer_.no_value();
      }
      if (*minutes != kNoTime && !loadable_time(*minutes)) {
        warn_unloadable_value();
        return writer_.no_value();
      }
      return writer_.time(*minutes);
    }
    case FieldKind::kDate: {
      auto stored = read_date(f, body);
      if (!stored) {
        warn_value_outside_record();
        return writer_.no_value();
      }
      const auto [year, month, day] = *stored;
      bool no_date = year == kNoDateByte && month == kNoDateByte && day == kNoDateByte;
      if (!no_date && !loadable_date(year, month, day)) {
        warn_unloadable_value();
        return writer_.no_value();
      }
      return writer_.date(*stored);
    }
    case FieldKind::kNote: {
      auto number = read_word(f, body);
      if (!number) warn_value_outside_record();
      if (!number || *number == kNoNote) return writer_.no_note();
      return dump_note(*number);
    }
    case FieldKind::kNoValue:
    case FieldKind::kAppDefined:
      return writer_.no_value();
  }
}

void RecordDumper::dump_note(std::uint16_t number) {
  // The size test has to come first, as it guards the index. In a table of 12 slots filled for 0,
  // 5 and 6, number 9 passes it and is caught by its zero offset, while number 12 is caught by the
  // size. The warning below is given for every such reference, not once per dump.
  if (number >= notes_.size() || notes_[number].body_offset == 0) {
    writer_.no_note();
    warning("note record " + std::to_string(number) + " not found!");
    return;
  }
  const NoteLocation& loc = notes_[number];
  // A note near its DATA record is still in the read buffer.
  std::string_view text;
  if (auto buffered = reader_.buffered(loc.body_offset, loc.body_length)) {
    text = *buffered;
  } else {
    // This read goes around reader_ on purpose: reader_.read could refill the buffer that the DATA
    // body still points into, and dump_record needs that body for the fields after this one.
    note_text_.resize(loc.body_length);
    if (read_database(file_, loc.body_offset, note_text_.data(), loc.body_length) <
        loc.body_length) {
      database_fail("read error", file_.name());
    }
    text = note_text_;
  }
  // A note is written as a zero-terminated text.
  writer_.text(text.substr(0, text.find('\0')));
}

}  // namespace tab
