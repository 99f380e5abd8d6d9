#include "loader/utf8_columns.h"

#include "format/value_text.h"
#include "loader/messages.h"
#include "loader/value_reader.h"

namespace tab {

namespace {

bool digits(std::string_view v) {
  for (char c : v) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// HHMM of hours and minutes of one or two and two digits.
std::string four_digit_time(std::string_view hours, std::string_view minutes) {
  std::string t;
  if (hours.size() == 1) t.push_back('0');
  t.append(hours);
  t.append(minutes);
  return t;
}

}  // namespace

std::optional<std::string> native_flag(std::string_view v) {
  if (v.empty() || v == "0" || v == "false") return std::string("0");
  if (v == "1" || v == "true") return std::string("1");
  return std::nullopt;
}

std::optional<std::string> native_time(std::string_view v) {
  if (v.empty()) return std::string();
  // HMM too: a spreadsheet may have taken 0930 for the number 930.
  if ((v.size() == 3 || v.size() == 4) && digits(v)) {
    return four_digit_time(v.substr(0, v.size() - 2), v.substr(v.size() - 2));
  }
  const std::size_t colon = v.find(':');
  if ((colon == 1 || colon == 2) && v.size() == colon + 3 && digits(v.substr(0, colon)) &&
      digits(v.substr(colon + 1))) {
    return four_digit_time(v.substr(0, colon), v.substr(colon + 1));
  }
  return std::nullopt;
}

std::optional<std::string> native_date(std::string_view v) {
  if (v.empty()) return std::string();
  if (v.size() == 8 && digits(v)) return std::string(v);
  if (v.size() == 10 && v[4] == '-' && v[7] == '-' && digits(v.substr(0, 4)) &&
      digits(v.substr(5, 2)) && digits(v.substr(8, 2))) {
    return std::string(v.substr(0, 4)) + std::string(v.substr(5, 2)) + std::string(v.substr(8, 2));
  }
  return std::nullopt;
}

void Utf8Columns::encode_failed(const Charset::EncodeFailure& f, std::string_view utf8,
                                std::string_view what, long line) const {
  const std::string_view at = utf8.substr(f.position);
  if (f.invalid_utf8) {
    loader_fail(line, std::string(what) + ": byte " +
                          byte_name(static_cast<unsigned char>(at.front())) +
                          " is not valid UTF-8");
  }
  loader_fail(line, std::string(what) + ": character " + code_point_name(utf8_code_point(at)) +
                        " is not in " + charset_.name());
}

std::string Utf8Columns::name_in_set(std::string_view utf8, long line) {
  std::string name;
  if (auto f = charset_.from_utf8(utf8, name)) {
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

bool Utf8Columns::convert(std::size_t c, std::string_view utf8, long line, std::string& out) {
  std::optional<std::string> native;
  const char* what = nullptr;
  switch (kinds_[c]) {
    case FieldKind::kText:
    case FieldKind::kCategory:
    case FieldKind::kNote:
      out.clear();
      if (utf8.size() >= kMaxUtf8ValueBytes) {
        // Cut by the reader, perhaps inside a character, and too long to be
        // stored whatever it holds: the record length check refuses it.
        out.assign(ValueReader::kMaxValueBytes + 1, ' ');
        return true;
      }
      if (auto f = charset_.from_utf8(utf8, out)) {
        encode_failed(*f, utf8, "field '" + names_[c] + "'", line);
      }
      // The text of a value ends at its first zero byte, as in the text form.
      if (std::size_t zero = out.find('\0'); zero != std::string::npos) out.resize(zero);
      if (out.size() <= ValueReader::kMaxValueBytes + 1) return false;
      out.resize(ValueReader::kMaxValueBytes + 1);
      return true;
    case FieldKind::kFlag:
    case FieldKind::kChoice:
      native = native_flag(utf8);
      what = "flag";
      break;
    case FieldKind::kTime:
      native = native_time(utf8);
      if (native && !native->empty() && !parse_time(*native)) native.reset();
      what = "time";
      break;
    case FieldKind::kDate:
      native = native_date(utf8);
      if (native && !native->empty() && !parse_date(*native)) native.reset();
      what = "date";
      break;
    case FieldKind::kNoValue:
    case FieldKind::kAppDefined:
      out.clear();
      return false;
  }
  if (!native) loader_fail(line, std::string(utf8) + " is not a valid " + what);
  out = std::move(*native);
  return false;
}

}  // namespace tab
