#include "dumper/record_dumper.h"

#include <algorithm>

#include "common/message_line.h"
#include "dumper/spill_run.h"
#include "format/error.h"
#include "format/value_text.h"

namespace tab {

namespace {
constexpr std::string_view kEmptyQuoted = "\"\"";
constexpr std::string_view kSeparatorText = ",";

}  // namespace

RecordDumper::RecordDumper(const DumpOptions& options, ByteFile& file, TextWriter& writer,
                           Output& warn)
    : options_(options), file_(file), reader_(file), writer_(writer), warn_(warn) {}

void RecordDumper::warning(const std::string& text) {
  if (!options_.warnings) return;
  warn_.write(printable_text(text));
  warn_.write("\n");
  warn_.flush();
}

void RecordDumper::field_pass(std::uint64_t records_start) {
  RecordStream stream(reader_, records_start);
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
    FieldDef f = FieldDef::from_body(stream.body());
    if (f.no_data()) continue;
    if (!options_.note_fields && f.type() == kFieldNote) continue;
    if (f.type() >= kFieldFirstAppDefined) {
      warning("warning: application-defined field '" + std::string(f.name()) + "' skipped");
      continue;
    }
    fields_.push_back(f);
  }
  // The line is written once the pass is through, so a damaged FIELDDEF
  // never leaves half a line behind.
  if (!options_.header_line) return;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (i > 0) writer_.emit(kSeparatorText);
    writer_.emit_quoted(fields_[i].name());
  }
  writer_.end_line();
}

void RecordDumper::record_pass(std::uint64_t records_start) {
  RecordStream stream(reader_, records_start);
  while (stream.next()) {
    const RecordHeader& h = stream.header();
    if (h.type > kLastKnownType && !warned_app_records_) {
      warning("warning: database contains application-specific records not handled by tabspill");
      warned_app_records_ = true;
    }
    if (h.type != kTypeData || h.deleted()) continue;
    record_number_ = h.number;
    record_offset_ = stream.offset();
    dump_record(stream.body());
  }
  // A record length below 6 leaves no way to find the next record.
  if (!stream.damage().empty()) throw Error(stream.damage());
}

void RecordDumper::dump_record(std::string_view body) {
  bool first = true;
  for (const FieldDef& f : fields_) {
    if (!first) writer_.emit(kSeparatorText);
    first = false;
    dump_value(f, body);
  }
  writer_.end_line();
}

void RecordDumper::outside_record() {
  if (warned_outside_) return;
  warned_outside_ = true;
  warning("warning: database contains records with fields outside their record (first: record " +
          std::to_string(record_number_) + " at offset " + std::to_string(record_offset_) + ")");
}

void RecordDumper::unloadable_value() {
  if (warned_unloadable_) return;
  warned_unloadable_ = true;
  warning(
      "warning: database contains times or dates that tabfill cannot load, written as no value "
      "(first: record " +
      std::to_string(record_number_) + " at offset " + std::to_string(record_offset_) + ")");
}

void RecordDumper::dump_value(const FieldDef& f, std::string_view body) {
  switch (f.kind()) {
    case FieldKind::kFlag:
    case FieldKind::kChoice: {
      auto set = f.kind() == FieldKind::kFlag ? read_flag(f, body) : read_choice(f, body);
      if (!set) outside_record();
      writer_.emit(flag_text(set.value_or(false)));
      return;
    }
    case FieldKind::kText:
    case FieldKind::kCategory: {
      auto text = read_text(f, body);
      if (!text) outside_record();
      writer_.emit_quoted(text.value_or(std::string_view()));
      return;
    }
    case FieldKind::kTime: {
      auto minutes = read_word(f, body);
      if (!minutes) return outside_record();
      if (*minutes != kNoTime && !loadable_time(*minutes)) return unloadable_value();
      char text[kNumberTextMax];
      writer_.emit(std::string_view(text, put_time_text(*minutes, text)), true);
      return;
    }
    case FieldKind::kDate: {
      auto stored = read_date(f, body);
      if (!stored) return outside_record();
      const auto [year, month, day] = *stored;
      bool no_date = year == kNoDateByte && month == kNoDateByte && day == kNoDateByte;
      if (!no_date && !loadable_date(year, month, day)) return unloadable_value();
      char text[kNumberTextMax];
      writer_.emit(std::string_view(text, put_date_text(*stored, text)), true);
      return;
    }
    case FieldKind::kNote: {
      auto number = read_word(f, body);
      if (!number) outside_record();
      if (!number || *number == kNoNote) {
        writer_.emit(kEmptyQuoted);
      } else {
        dump_note(*number);
      }
      return;
    }
    case FieldKind::kNoValue:
    case FieldKind::kAppDefined:
      return;
  }
}

void RecordDumper::dump_note(std::uint16_t number) {
  if (number >= notes_.size() || notes_[number].body_offset == 0) {
    writer_.emit(kEmptyQuoted);
    warning("warning: note record " + std::to_string(number) + " not found!");
    return;
  }
  const NoteLocation& loc = notes_[number];
  // A note near its DATA record is still in the read buffer.
  std::string_view text;
  if (auto buffered = reader_.buffered(loc.body_offset, loc.body_length)) {
    text = *buffered;
  } else {
    note_text_.resize(loc.body_length);
    if (read_database(file_, loc.body_offset, note_text_.data(), loc.body_length) <
        loc.body_length) {
      throw Error("tabspill: read error");
    }
    text = note_text_;
  }
  // A note is written as a zero-terminated text.
  writer_.emit_quoted(text.substr(0, text.find('\0')));
}

}  // namespace tab
