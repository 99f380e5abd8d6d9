#include "loader/input/utf8_columns.h"

#include "format/field_name.h"
#include "format/value_text.h"
#include "loader/input/value_reader.h"
#include "loader/run/messages.h"

namespace tab {

namespace {

bool digit(char c) {
  return c >= '0' && c <= '9';
}

// Whether `v` is the word `lower` (lowercase ASCII letters) in any letter
// case.
bool word_in_any_case(std::string_view v, std::string_view lower) {
  if (v.size() != lower.size()) return false;
  for (std::size_t i = 0; i < v.size(); ++i) {
    // Setting bit 0x20 turns an uppercase ASCII letter into its lowercase
    // form, and no other byte into a lowercase letter.
    if ((v[i] | 0x20) != lower[i]) return false;
  }
  return true;
}

// The seconds that may follow the minutes of a time of day: ":SS" with SS
// 00 to 59, then perhaps a fraction, a "." and one or more digits. Whether
// they are zero; nullopt for a text that is no such seconds.
std::optional<bool> seconds_zero(std::string_view s) {
  if (s.size() < 3 || s[0] != ':' || !digit(s[1]) || !digit(s[2]) || s[1] > '5') {
    return std::nullopt;
  }
  bool zero = s[1] == '0' && s[2] == '0';
  s.remove_prefix(3);
  if (s.empty()) return zero;
  if (s[0] != '.' || s.size() < 2) return std::nullopt;
  for (char c : s.substr(1)) {
    if (!digit(c)) return std::nullopt;
    zero = zero && c == '0';
  }
  return zero;
}

// The time part of a date at midnight: 00:00:00, perhaps a fraction of
// zeros, perhaps a Z.
bool midnight(std::string_view t) {
  if (t.ends_with('Z')) t.remove_suffix(1);
  return t.starts_with("00:00") && seconds_zero(t.substr(5)).value_or(false);
}

}  // namespace

std::optional<bool> utf8_flag(std::string_view v) {
  if (v.empty() || v == "0" || v == "0.0") return false;
  if (v == "1" || v == "1.0") return true;
  if (word_in_any_case(v, "false") || word_in_any_case(v, "no")) return false;
  if (word_in_any_case(v, "true") || word_in_any_case(v, "yes")) return true;
  return std::nullopt;
}

Utf8Time utf8_time(std::string_view v) {
  using Outcome = Utf8Time::Outcome;
  if (v.empty()) return {Outcome::kTime, kNoTime};
  bool twelve_hour = false, pm = false, zero = true;
  std::size_t colon = std::string_view::npos;
  // The forms with AM or PM or with seconds are longer than HH:MM.
  if (v.size() > 5) {
    // A 12-hour time: " AM" or " PM" last.
    if (v[v.size() - 3] == ' ') {
      const std::string_view meridiem = v.substr(v.size() - 2);
      pm = word_in_any_case(meridiem, "pm");
      if (!pm && !word_in_any_case(meridiem, "am")) return {};
      twelve_hour = true;
      v.remove_suffix(3);
    }
    // Seconds after H:MM or HH:MM.
    if (v[2] == ':') colon = 2;
    if (v[1] == ':') colon = 1;
    if (colon != std::string_view::npos && v.size() > colon + 3) {
      const std::optional<bool> seconds = seconds_zero(v.substr(colon + 3));
      if (!seconds) return {};
      zero = *seconds;
      v.remove_suffix(v.size() - (colon + 3));
    }
  }
  // Hours and minutes, at least three digits: HMM too, as a spreadsheet
  // may have taken 0930 for the number 930. The 12-hour form has a colon.
  if (v.size() < 3 || !digit(v.front()) || (twelve_hour && colon == std::string_view::npos)) {
    return {};
  }
  std::optional<std::uint16_t> minutes = parse_time(v);
  if (!minutes) return {};
  if (twelve_hour) {
    const int hours = *minutes / 60;
    if (hours < 1 || hours > 12) return {};
    minutes = static_cast<std::uint16_t>((hours % 12 + (pm ? 12 : 0)) * 60 + *minutes % 60);
  }
  if (!zero) return {Outcome::kSeconds, *minutes};
  return {Outcome::kTime, *minutes};
}

std::optional<std::array<std::uint8_t, 3>> utf8_date(std::string_view v) {
  if (v.empty()) return std::array<std::uint8_t, 3>{kNoDateByte, kNoDateByte, kNoDateByte};
  if (!digit(v.front())) return std::nullopt;
  // YYYY-MM-DD and a time part: the date cast to a timestamp.
  constexpr std::size_t kDashedDate = 10;
  if (v.size() > kDashedDate && (v[kDashedDate] == ' ' || v[kDashedDate] == 'T')) {
    if (!midnight(v.substr(kDashedDate + 1))) return std::nullopt;
    v = v.substr(0, kDashedDate);
  }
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
    if (i == kSkippedName) {
      kinds_.push_back(FieldKind::kNoValue);
      names_.emplace_back();
      continue;
    }
    kinds_.push_back(fields[i].kind());
    names_.emplace_back(fields[i].name());
  }
}

namespace {

// Keeps kMaxValueBytes + 1 bytes of `text`, the text of `value`, where it
// is longer than any record, and marks it cut short.
void cut_to_stored_length(std::string& text, InputValue& value) {
  if (text.size() <= ValueReader::kMaxValueBytes + 1) return;
  text.resize(ValueReader::kMaxValueBytes + 1);
  value.mark_cut_short();
}

}  // namespace

bool Utf8Columns::read_text(std::size_t c, std::string_view utf8, char doubled, InputValue& value) {
  const FieldKind kind = kinds_[c];
  if ((kind != FieldKind::kText && kind != FieldKind::kCategory && kind != FieldKind::kNote) ||
      utf8.size() >= kMaxUtf8ValueBytes) {
    return false;
  }
  std::string& out = value.start_text();
  if (!charset_.from_utf8_text(utf8, out, doubled)) return false;
  cut_to_stored_length(out, value);
  return true;
}

bool Utf8Columns::read_valid(std::size_t c, std::string_view utf8, InputValue& value) {
  switch (kinds_[c]) {
    case FieldKind::kText:
    case FieldKind::kCategory:
    case FieldKind::kNote:
      return read_text(c, utf8, 0, value);
    case FieldKind::kFlag:
    case FieldKind::kChoice:
      if (const std::optional<bool> set = utf8_flag(utf8)) {
        value.set_flag(*set);
        return true;
      }
      return false;
    case FieldKind::kTime:
      if (const Utf8Time time = utf8_time(utf8); time.outcome == Utf8Time::Outcome::kTime) {
        value.set_time(time.minutes);
        return true;
      }
      return false;
    case FieldKind::kDate:
      if (const auto stored = utf8_date(utf8)) {
        value.set_date(*stored);
        return true;
      }
      return false;
    case FieldKind::kNoValue:
    case FieldKind::kAppDefined:
      if (utf8.size() >= kMaxUtf8ValueBytes || valid_utf8_prefix(utf8) != utf8.size()) return false;
      value.start_text();
      return true;
  }
  return false;
}

void Utf8Columns::read(std::size_t c, std::string_view utf8, long line, InputValue& value) {
  switch (kinds_[c]) {
    case FieldKind::kText:
    case FieldKind::kCategory:
    case FieldKind::kNote: {
      // Most texts hold no zero byte and only characters the set's table
      // holds: converted in one pass. The others are looked at again.
      if (read_text(c, utf8, 0, value)) return;
      std::string& out = value.start_text();
      // Before the length: a zero byte, with whatever follows it, is what
      // is wrong with such a value.
      if (utf8.find('\0') != std::string_view::npos) {
        loader_fail(line, "field '" + names_[c] + "': a text cannot hold a zero byte");
      }
      if (utf8.size() >= kMaxUtf8ValueBytes) {
        // Cut by the reader, perhaps inside a character, and too long to be
        // stored whatever it holds: the record length check refuses it.
        out.assign(ValueReader::kMaxValueBytes + 1, ' ');
        return value.mark_cut_short();
      }
      if (auto f = charset_.from_utf8(utf8, out)) {
        encode_failed(*f, utf8, "field '" + names_[c] + "'", line);
      }
      return cut_to_stored_length(out, value);
    }
    case FieldKind::kFlag:
    case FieldKind::kChoice:
      if (const std::optional<bool> set = utf8_flag(utf8)) return value.set_flag(*set);
      refuse_value(line, utf8, "flag", names_[c]);
    case FieldKind::kTime: {
      const Utf8Time time = utf8_time(utf8);
      if (time.outcome == Utf8Time::Outcome::kTime) return value.set_time(time.minutes);
      if (time.outcome == Utf8Time::Outcome::kSeconds) {
        loader_fail(line, std::string(utf8) + " has seconds, a time field keeps minutes" +
                              field_note(names_[c], utf8));
      }
      refuse_value(line, utf8, "time", names_[c]);
    }
    case FieldKind::kDate:
      if (const auto stored = utf8_date(utf8)) return value.set_date(*stored);
      refuse_value(line, utf8, "date", names_[c]);
    case FieldKind::kNoValue:
    case FieldKind::kAppDefined: {
      // Only a skipped column: its value is dropped, once it is seen to be
      // UTF-8 (the end of a value cut by the reader perhaps inside a
      // character aside).
      value.start_text();
      const std::size_t valid = valid_utf8_prefix(utf8);
      if (valid == utf8.size() || (utf8.size() >= kMaxUtf8ValueBytes && utf8.size() - valid < 4)) {
        return;
      }
      loader_fail(line, "column " + std::to_string(c + 1) + ": byte " +
                            byte_name(static_cast<unsigned char>(utf8[valid])) +
                            " is not valid UTF-8");
    }
  }
}

}  // namespace tab
