// Field definitions and the stored form of every field type.
//
// FIELDDEF body; the field table keeps its first 28 bytes:
//   0  1  field type
//   1  1  not interpreted
//   2  2  data offset: the field's slot, from the start of the DATA body
//   4  1  flag bits (kNoDataFlag, kIndirectFlag)
//   5  1  flag fields: mask low byte; choice fields: the choice value
//   6  1  flag fields: mask high byte
//   7 21  name, at most 20 characters, zero-terminated
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/bytes.h"

namespace tab {

constexpr std::size_t kFieldDefSize = 28;
constexpr std::size_t kFieldNameOffset = 7;
constexpr std::size_t kFieldNameMax = 20;
constexpr std::uint8_t kNoDataFlag = 0x80;
constexpr std::uint8_t kIndirectFlag = 0x20;

// Field type numbers.
constexpr std::uint8_t kFieldFlagByte = 0;
constexpr std::uint8_t kFieldFlagWord = 1;
constexpr std::uint8_t kFieldCategory = 6;
constexpr std::uint8_t kFieldTime = 7;
constexpr std::uint8_t kFieldDate = 8;
constexpr std::uint8_t kFieldChoice = 9;
constexpr std::uint8_t kFieldNote = 10;
constexpr std::uint8_t kFieldFirstAppDefined = 16;

// Stored forms of "no value".
constexpr std::uint16_t kNoTime = 0x8000;
constexpr std::uint16_t kNoNote = 0xFFFF;
constexpr std::uint8_t kNoDateByte = 0xFF;

enum class FieldKind {
  kFlag,       // 0, 1
  kText,       // 2, 3, 4, 5, 13, 15
  kCategory,   // 6
  kTime,       // 7
  kDate,       // 8
  kChoice,     // 9
  kNote,       // 10
  kNoValue,    // 11, 12, 14
  kAppDefined  // 16 to 255
};

FieldKind field_kind(std::uint8_t type);

struct FieldDef {
  // The 28-byte table entry exactly as read (short bodies padded with zeros).
  std::array<char, kFieldDefSize> entry{};

  // Builds the entry from a FIELDDEF body: its first 28 bytes, padded with
  // zero bytes when the body is shorter.
  static FieldDef from_body(std::string_view body);

  std::uint8_t type() const { return static_cast<std::uint8_t>(entry[0]); }
  FieldKind kind() const { return field_kind(type()); }
  std::uint16_t data_offset() const { return get_u16(entry.data() + 2); }
  std::uint8_t flags() const { return static_cast<std::uint8_t>(entry[4]); }
  bool no_data() const { return (flags() & kNoDataFlag) != 0; }
  bool indirect() const { return (flags() & kIndirectFlag) != 0; }
  std::uint16_t mask() const { return get_u16(entry.data() + 5); }
  std::uint8_t choice_value() const { return static_cast<std::uint8_t>(entry[5]); }
  // The name up to its zero byte, or to the end of the entry (21 bytes).
  std::string_view name() const;
};

// End of the field's slot in a DATA body, or nullopt for a no-data field:
// data offset + 2, but + 3 for a date, and + 1 for types 0 and 9 without the
// indirect flag.
std::optional<std::size_t> slot_end(const FieldDef& f);

// The largest slot end over all fields, 0 when there is none: the offset of
// the zero byte that every empty text points at. A DATA body laid out in full
// has a fixed part of empty_text_offset + 1 bytes, that zero byte last.
std::size_t empty_text_offset(const std::vector<FieldDef>& fields);

// ---- Reading a DATA body. Each reader returns nullopt when the value (or
// the indirect slot that points to it) does not lie within the body. Inline:
// a dump reads every value of every record through them. ----

// The data offset, or with the indirect flag the 16-bit number stored there.
inline std::optional<std::size_t> value_position(const FieldDef& f, std::string_view body) {
  std::size_t off = f.data_offset();
  if (!f.indirect()) return off;
  if (off + 2 > body.size()) return std::nullopt;
  return std::size_t{get_u16(body.data() + off)};
}

// The value position when `width` bytes from it lie within the body.
inline std::optional<std::size_t> value_span(const FieldDef& f, std::string_view body,
                                             std::size_t width) {
  auto pos = value_position(f, body);
  if (!pos || *pos + width > body.size()) return std::nullopt;
  return pos;
}

inline std::optional<bool> read_flag(const FieldDef& f, std::string_view body) {
  auto pos = value_span(f, body, 2);
  if (!pos) return std::nullopt;
  return (get_u16(body.data() + *pos) & f.mask()) != 0;
}

inline std::optional<bool> read_choice(const FieldDef& f, std::string_view body) {
  auto pos = value_span(f, body, 1);
  if (!pos) return std::nullopt;
  return byte_at(body, *pos) == f.choice_value();
}

// The text at the value position up to its zero byte, or to the end of the
// body when the zero byte is missing.
inline std::optional<std::string_view> read_text(const FieldDef& f, std::string_view body) {
  auto pos = value_span(f, body, 1);
  if (!pos) return std::nullopt;
  std::string_view rest = body.substr(*pos);
  return rest.substr(0, rest.find('\0'));
}

// The 16-bit word at the value position (time minutes or note number).
inline std::optional<std::uint16_t> read_word(const FieldDef& f, std::string_view body) {
  auto pos = value_span(f, body, 2);
  if (!pos) return std::nullopt;
  return get_u16(body.data() + *pos);
}

inline std::optional<std::array<std::uint8_t, 3>> read_date(const FieldDef& f,
                                                            std::string_view body) {
  auto pos = value_span(f, body, 3);
  if (!pos) return std::nullopt;
  return std::array<std::uint8_t, 3>{byte_at(body, *pos), byte_at(body, *pos + 1),
                                     byte_at(body, *pos + 2)};
}

// ---- Writing a DATA body. The slot is at the data offset; the indirect
// flag is not consulted. The body must reach the slot end. ----

// Inline: the loader stores every value of every line by these.

// Sets (set = true) or clears the field's mask bits in the slot's word.
inline void store_flag(const FieldDef& f, std::string& body, bool set) {
  char* slot = body.data() + f.data_offset();
  std::uint16_t word = get_u16(slot);
  word = set ? static_cast<std::uint16_t>(word | f.mask())
             : static_cast<std::uint16_t>(word & ~f.mask());
  put_u16(slot, word);
}
inline void store_choice(const FieldDef& f, std::string& body) {
  body[f.data_offset()] = static_cast<char>(f.choice_value());
}
inline void store_word(const FieldDef& f, std::string& body, std::uint16_t v) {
  put_u16(body.data() + f.data_offset(), v);
}
inline void store_date(const FieldDef& f, std::string& body,
                       const std::array<std::uint8_t, 3>& stored) {
  char* slot = body.data() + f.data_offset();
  for (int i = 0; i < 3; ++i) slot[i] = static_cast<char>(stored[i]);
}

}  // namespace tab
