#include "format/field.h"

#include <algorithm>
#include <cstdio>

#include "format/bytes.h"

namespace tab {

FieldKind field_kind(std::uint8_t type) {
  switch (type) {
    case 0:
    case 1:
      return FieldKind::kFlag;
    case 2:
    case 3:
    case 4:
    case 5:
    case 13:
    case 15:
      return FieldKind::kText;
    case 6:
      return FieldKind::kCategory;
    case 7:
      return FieldKind::kTime;
    case 8:
      return FieldKind::kDate;
    case 9:
      return FieldKind::kChoice;
    case 10:
      return FieldKind::kNote;
    case 11:
    case 12:
    case 14:
      return FieldKind::kNoValue;
    default:
      return FieldKind::kAppDefined;
  }
}

FieldDef FieldDef::from_body(std::string_view body) {
  FieldDef f;
  std::copy_n(body.data(), std::min(body.size(), kFieldDefSize), f.entry.data());
  return f;
}

std::uint16_t FieldDef::data_offset() const {
  return get_u16(entry.data() + 2);
}

std::uint16_t FieldDef::mask() const {
  return get_u16(entry.data() + 5);
}

std::string_view FieldDef::name() const {
  std::string_view all(entry.data() + kFieldNameOffset, kFieldDefSize - kFieldNameOffset);
  return all.substr(0, all.find('\0'));
}

std::optional<std::size_t> slot_end(const FieldDef& f) {
  if (f.no_data()) return std::nullopt;
  std::size_t width = 2;
  if (f.type() == kFieldDate) {
    width = 3;
  } else if ((f.type() == kFieldFlagByte || f.type() == kFieldChoice) && !f.indirect()) {
    width = 1;
  }
  return std::size_t{f.data_offset()} + width;
}

std::size_t empty_text_offset(const std::vector<FieldDef>& fields) {
  std::size_t e = 0;
  for (const FieldDef& f : fields) {
    if (auto end = slot_end(f)) e = std::max(e, *end);
  }
  return e;
}

std::optional<std::size_t> value_position(const FieldDef& f, std::string_view body) {
  std::size_t off = f.data_offset();
  if (!f.indirect()) return off;
  if (off + 2 > body.size()) return std::nullopt;
  return std::size_t{get_u16(body.data() + off)};
}

namespace {

// The value position when `width` bytes from it lie within the body.
std::optional<std::size_t> value_span(const FieldDef& f, std::string_view body, std::size_t width) {
  auto pos = value_position(f, body);
  if (!pos || *pos + width > body.size()) return std::nullopt;
  return pos;
}

}  // namespace

std::optional<bool> read_flag(const FieldDef& f, std::string_view body) {
  auto pos = value_span(f, body, 2);
  if (!pos) return std::nullopt;
  return (get_u16(body.data() + *pos) & f.mask()) != 0;
}

std::optional<bool> read_choice(const FieldDef& f, std::string_view body) {
  auto pos = value_span(f, body, 1);
  if (!pos) return std::nullopt;
  return byte_at(body, *pos) == f.choice_value();
}

std::optional<std::string_view> read_text(const FieldDef& f, std::string_view body) {
  auto pos = value_span(f, body, 1);
  if (!pos) return std::nullopt;
  std::string_view rest = body.substr(*pos);
  return rest.substr(0, rest.find('\0'));
}

std::optional<std::uint16_t> read_word(const FieldDef& f, std::string_view body) {
  auto pos = value_span(f, body, 2);
  if (!pos) return std::nullopt;
  return get_u16(body.data() + *pos);
}

std::optional<std::array<std::uint8_t, 3>> read_date(const FieldDef& f, std::string_view body) {
  auto pos = value_span(f, body, 3);
  if (!pos) return std::nullopt;
  return std::array<std::uint8_t, 3>{byte_at(body, *pos), byte_at(body, *pos + 1),
                                     byte_at(body, *pos + 2)};
}

std::string time_text(std::uint16_t minutes) {
  if (minutes == kNoTime) return {};
  char buf[16];
  int n = std::snprintf(buf, sizeof buf, "%02d%02d", minutes / 60, minutes % 60);
  return std::string(buf, static_cast<std::size_t>(n));
}

std::string date_text(const std::array<std::uint8_t, 3>& stored) {
  if (stored[0] == kNoDateByte && stored[1] == kNoDateByte && stored[2] == kNoDateByte) return {};
  char buf[24];
  int n = std::snprintf(buf, sizeof buf, "%04d%02d%02d", stored[0] + 1900, stored[1] + 1,
                        stored[2] + 1);
  return std::string(buf, static_cast<std::size_t>(n));
}

void store_flag(const FieldDef& f, std::string& body, bool set) {
  char* slot = body.data() + f.data_offset();
  std::uint16_t word = get_u16(slot);
  word = set ? static_cast<std::uint16_t>(word | f.mask())
             : static_cast<std::uint16_t>(word & ~f.mask());
  put_u16(slot, word);
}

void store_choice(const FieldDef& f, std::string& body) {
  body[f.data_offset()] = static_cast<char>(f.choice_value());
}

void store_word(const FieldDef& f, std::string& body, std::uint16_t v) {
  put_u16(body.data() + f.data_offset(), v);
}

void store_date(const FieldDef& f, std::string& body, const std::array<std::uint8_t, 3>& stored) {
  char* slot = body.data() + f.data_offset();
  for (int i = 0; i < 3; ++i) slot[i] = static_cast<char>(stored[i]);
}

std::optional<std::int32_t> read_number(std::string_view v, int bits) {
  const std::int64_t limit = (std::int64_t{1} << (bits - 1));  // |min|; max is limit - 1
  std::size_t i = 0;
  while (i < v.size() && (v[i] == ' ' || v[i] == '\t' || v[i] == '\n' || v[i] == '\r' ||
                          v[i] == '\f' || v[i] == '\v')) {
    ++i;
  }
  bool negative = false;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
  std::int64_t n = 0;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
    n = n * 10 + (v[i] - '0');
    if (n > limit) return std::nullopt;
  }
  if (negative) n = -n;
  if (n > limit - 1 || n < -limit) return std::nullopt;
  return static_cast<std::int32_t>(n);
}

std::optional<std::uint16_t> parse_time(std::string_view v) {
  auto n = read_number(v, 16);
  if (!n) return std::nullopt;
  std::int32_t hours = *n / 100, minutes = *n % 100;
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) return std::nullopt;
  return static_cast<std::uint16_t>(60 * hours + minutes);
}

std::optional<std::array<std::uint8_t, 3>> parse_date(std::string_view v) {
  auto n = read_number(v, 32);
  if (!n) return std::nullopt;
  std::int32_t year = *n / 10000, month = (*n / 100) % 100, day = *n % 100;
  if (year < 1900 || year > 2099 || month < 1 || month > 12 || day < 1 || day > 31) {
    return std::nullopt;
  }
  return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(year - 1900),
                                     static_cast<std::uint8_t>(month - 1),
                                     static_cast<std::uint8_t>(day - 1)};
}

bool flag_value_set(std::string_view v) {
  return !(v.empty() || v == "0");
}

}  // namespace tab
