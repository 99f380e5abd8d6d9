#include "format/field.h"

#include <algorithm>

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

}  // namespace tab
