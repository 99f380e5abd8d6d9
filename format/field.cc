/*
 * Turns a field's type number and raw table entry into what the rest of the code works with: its
 * kind, its name and the extent of its slot. Entries stay as raw bytes and are decoded at each
 * call, so slot_end and, through it, empty_text_offset follow the entry's current bytes.
 */
#include "format/field.h"

#include <algorithm>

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
  // The view points into this entry, so it must not outlive the FieldDef.
  std::string_view all(entry.data() + kFieldNameOffset, kFieldDefSize - kFieldNameOffset);
  return all.substr(0, all.find('\0'));
}

std::optional<std::size_t> slot_end(const FieldDef& f) {
  if (f.no_data()) return std::nullopt;
  std::size_t width = 2;
  if (f.type() == kFieldDate) {
    width = 3;
  } else if ((f.type() == kFieldFlagByte || f.type() == kFieldChoice) && !f.indirect()) {
    // An indirect slot holds a 16-bit position instead of the value, so it keeps width 2: a choice
    // at offset 10 ends at 11, or at 12 when indirect.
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

}  // namespace tab
