#include "loader/utf8_columns.h"

#include "format/value_text.h"
#include "loader/messages.h"
#include "loader/value_reader.h"

namespace tab {

namespace {

bool digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::optional<bool> utf8_flag(std::string_view v) {
  if (v.empty() || v == "0" || v == "false") return false;
  if (v == "1" || v == "true") return true;
  return std::nullopt;
}

std::optional<std::uint16_t> utf8_time(std::string_view v) {
  if (v.empty()) return kNoTime;
  // Hours and minutes, at least three digits: HMM too, as a spreadsheet
  // may have taken 0930 for the number 930.
  if (v.size() < 3 || !digit(v.front())) return std::nullopt;
  return parse_time(v);
}

std::optional<std::array<std::uint8_t, 3>> utf8_date(std::string_view v) {
  if (v.empty()) return std::array<std::uint8_t, 3>{kNoDateByte, kNoDateByte, kNoDateByte};
  if (!digit(v.front())) return std::nullopt;
  return parse_date(v);
}

void Utf8Columns::encode_failed(const ConversionFailure& f, std::string_view utf8,
                                std::string_view what, long line) const {
  const std::string_view at = utf8.substr(f.position);
  if (f.reason == ConversionFailure::Reason::kInvalidUtf8) {
    loader_fail(line, std::string(what) + ": byte " +
                          byte_name(static_cast<unsigned char>(at.front())) +
                          " is not valid UTF-8");
  }
  if (f.reason == ConversionFailure::Reason::kNotInSet) {
    loader_fail(line, std::string(what) + ": character " + code_point_name(utf8_code_point(at)) +
                          " is not in " + charset_.name());
  }
  loader_fail(line,
              std::string(what) + ": " +
                  charset_.not_restored_text(at.substr(0, f.length), PartForm::kCharacters, ""));
}

std::string Utf8Columns::name_in_set(std::string_view utf8, long line) {
  std::string name;
  // A name is compared with the fields' names in the database's bytes, so
  // what its bytes convert back to does not matter.
  if (auto f = charset_.from_utf8(utf8, name);
      f && f->reason != ConversionFailure::Reason::kNotRestored) {
    // The name as far as it is valid UTF-8.
    const std::string_view shown = utf8.substr(0, valid_utf8_prefix(utf8));
    encode_failed(*f, utf8, "name '" + std::string(shown) + "'", line);
  }
  return name;
}

void Utf8Columns::set_columns(const std::vector<FieldDef>& fields,
                              const std::vector<std::size_t>& columns) {
  kinds_.clear();
  names_.clear();
  for (std::size_t i : columns) {
    kinds_.push_back(fields[i].kind());
    name_utf8_.clear();
    const std::string_view raw = fields[i].name();
    if (charset_.to_utf8(raw, name_utf8_)) name_utf8_.assign(raw);
    names_.push_back(name_utf8_);
  }
}

void Utf8Columns::read(std::size_t c, std::string_view utf8, long line, InputValue& value) {
  switch (kinds_[c]) {
    case FieldKind::kText:
    case FieldKind::kCategory:
    case FieldKind::kNote: {
      // Before the length: a zero byte, with whatever follows it, is what
      // is wrong with such a value.
      if (utf8.find('\0') != std::string_view::npos) {
        loader_fail(line, "field '" + names_[c] + "': a text cannot hold a zero byte");
      }
      std::string& out = value.start_text();
      if (utf8.size() >= kMaxUtf8ValueBytes) {
        // Cut by the reader, perhaps inside a character, and too long to be
        // stored whatever it holds: the record length check refuses it.
        out.assign(ValueReader::kMaxValueBytes + 1, ' ');
        return value.mark_cut_short();
      }
      if (auto f = charset_.from_utf8(utf8, out)) {
        encode_failed(*f, utf8, "field '" + names_[c] + "'", line);
      }
      if (out.size() <= ValueReader::kMaxValueBytes + 1) return;
      out.resize(ValueReader::kMaxValueBytes + 1);
      return value.mark_cut_short();
    }
    case FieldKind::kFlag:
    case FieldKind::kChoice:
      if (const std::optional<bool> set = utf8_flag(utf8)) return value.set_flag(*set);
      refuse_value(line, utf8, "flag");
    case FieldKind::kTime:
      if (const std::optional<std::uint16_t> minutes = utf8_time(utf8)) {
        return value.set_time(*minutes);
      }
      refuse_value(line, utf8, "time");
    case FieldKind::kDate:
      if (const auto stored = utf8_date(utf8)) return value.set_date(*stored);
      refuse_value(line, utf8, "date");
    case FieldKind::kNoValue:
    case FieldKind::kAppDefined:
      value.start_text();
      return;
  }
}

}  // namespace tab
