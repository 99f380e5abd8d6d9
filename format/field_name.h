// How the names of an input name fields: the names of a header line and the
// keys of JSON Lines.
//
// A name matches a field's name when both are equal once cut to their first
// 20 bytes, every '&' removed, ignoring the case of the letters A to Z.
//
// Name groups: the fields a load takes (field_refusal of acceptance.h lets
// them through) whose names match one another form a name group, whose
// fields no name tells apart. The columns of a header line that name a
// group go to its fields by occurrence: the k-th of them to the k-th field
// of the group, in the order of the field table. So a dump's header line,
// which names every field it dumps, loads back. A header line that names a
// group fewer times than it has fields gives its columns to the fields of
// the group other than notes first, then to its notes: the header line of
// a dump that leaves the note fields out loads back as well. A header line
// that names a group more often than it has fields is refused. A name that
// matches no field a load takes names the first field it matches, whose
// refusal the load reports. A name that matches no field at all is
// refused, or, where the caller asks for it (UnknownNames::kSkip), skipped:
// its column goes to no field and counts in no group.
//
// JSON Lines keys: every field a load takes has a key of its own
// (field_keys), which names it; any other key names the first field of the
// name group it names.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/field.h"

namespace tab {

bool names_match(std::string_view header_name, std::string_view field_name);

// What a name is compared by: two names match exactly when their keys are
// equal.
std::string name_match_key(std::string_view name);

// The name a UTF-8 form writes for a field, in the database's bytes: the
// name without its '&' marks, or the whole name where taking them out
// would make it match other names (an '&' within the first 20 bytes of a
// name of 21).
std::string column_name(std::string_view name);

// What becomes of a name that matches no field of the database.
enum class UnknownNames { kRefuse, kSkip };

// The field of a name that is skipped (UnknownNames::kSkip).
constexpr std::size_t kSkippedName = static_cast<std::size_t>(-1);

struct NameGroups {
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // The field table positions of each group, in table order; the groups
  // in the order of their first fields.
  std::vector<std::vector<std::size_t>> groups;
  // Per field table position: its group, or kNone for a field a load
  // refuses.
  std::vector<std::size_t> group_of;
};

NameGroups name_groups(const std::vector<FieldDef>& fields);

// Why the names of a header line cannot be mapped, at the first column
// that fails.
struct HeaderNameFault {
  enum class Kind {
    kNoMatch,           // the name matches no field
    kRefusedField,      // it matches only fields a load refuses
    kNamedMoreThanOnce  // it names its group once more than the group has fields
  };
  Kind kind = Kind::kNoMatch;
  std::size_t column = 0;
  std::size_t field = 0;  // kRefusedField: the first field the name matches
};

struct HeaderMapping {
  // Of each column, when there is no fault: the field table position of
  // its field, or kSkippedName.
  std::vector<std::size_t> fields;
  std::optional<HeaderNameFault> fault;
};

// The field table position of the field of every column named by `names`,
// by the rules above.
HeaderMapping map_header_names(const std::vector<FieldDef>& fields,
                               std::span<const std::string> names,
                               UnknownNames unknown = UnknownNames::kRefuse);

// The key of a field in JSON Lines, in the database's bytes.
struct FieldKey {
  std::size_t field = 0;  // field table position
  std::string key;
};

// The keys of every field a load takes, in table order, all different:
//   - a field alone in its name group: its column_name();
//   - a field of a group of several: its whole name, and where an earlier
//     field has the same whole name, that name, '#' and the number of the
//     field among those of that name (2 for the second), or the next number
//     where that text is already the whole name or column name of a field
//     or the key of an earlier one.
std::vector<FieldKey> field_keys(const std::vector<FieldDef>& fields);

// The field a key of JSON Lines names, given the field_keys() of `fields`:
// the field whose key it is; else the first field, in table order, of the
// name group it names as a header name. Else the mapping of a header line
// of that one name: kSkippedName, or its fault (kNoMatch, kRefusedField).
HeaderMapping map_json_key(const std::vector<FieldDef>& fields, const std::vector<FieldKey>& keys,
                           std::string_view key, UnknownNames unknown = UnknownNames::kRefuse);

}  // namespace tab
