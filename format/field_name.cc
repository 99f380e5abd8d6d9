#include "format/field_name.h"

#include <map>
#include <set>
#include <string>

#include "format/acceptance.h"

namespace tab {

namespace {

// The fields whose names have one match key: the name group, and the
// first field of all, for the refusal of a name that matches only fields
// a load refuses.
struct KeyFields {
  std::size_t first = 0;
  std::size_t group = NameGroups::kNone;
};

// The fields of every match key, and the name groups.
struct NameTable {
  std::map<std::string, KeyFields, std::less<>> by_key;
  NameGroups groups;
};

NameTable name_table(const std::vector<FieldDef>& fields) {
  NameTable t;
  t.groups.group_of.assign(fields.size(), NameGroups::kNone);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const auto [it, first] = t.by_key.try_emplace(name_match_key(fields[i].name()));
    if (first) it->second.first = i;
    if (field_refusal(fields[i])) continue;
    if (it->second.group == NameGroups::kNone) {
      it->second.group = t.groups.groups.size();
      t.groups.groups.emplace_back();
    }
    t.groups.groups[it->second.group].push_back(i);
    t.groups.group_of[i] = it->second.group;
  }
  return t;
}

// The fields that the columns naming `group` go to, in the order of the
// columns, when a header line names it `named` times (1 to its size).
std::vector<std::size_t> occurrence_order(const std::vector<FieldDef>& fields,
                                          const std::vector<std::size_t>& group,
                                          std::size_t named) {
  if (named == group.size()) return group;
  std::vector<std::size_t> order;
  for (std::size_t i : group) {
    if (fields[i].kind() != FieldKind::kNote) order.push_back(i);
  }
  for (std::size_t i : group) {
    if (fields[i].kind() == FieldKind::kNote) order.push_back(i);
  }
  order.resize(named);
  return order;
}

// The name group that `name`, the name of column `column`, names, or
// NameGroups::kNone for a name that is skipped; or the fault of a name
// that matches no field a load takes.
std::optional<HeaderNameFault> named_group(const NameTable& table, std::string_view name,
                                           std::size_t column, UnknownNames unknown,
                                           std::size_t& group) {
  const auto it = table.by_key.find(name_match_key(name));
  if (it == table.by_key.end()) {
    group = NameGroups::kNone;
    if (unknown == UnknownNames::kSkip) return std::nullopt;
    return HeaderNameFault{HeaderNameFault::Kind::kNoMatch, column, 0};
  }
  if (it->second.group == NameGroups::kNone) {
    return HeaderNameFault{HeaderNameFault::Kind::kRefusedField, column, it->second.first};
  }
  group = it->second.group;
  return std::nullopt;
}

}  // namespace

std::string name_match_key(std::string_view name) {
  std::string key;
  for (char c : name.substr(0, kFieldNameMax)) {
    if (c == '&') continue;
    key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return key;
}

bool names_match(std::string_view header_name, std::string_view field_name) {
  return name_match_key(header_name) == name_match_key(field_name);
}

std::string column_name(std::string_view name) {
  std::string without_marks;
  for (char c : name) {
    if (c != '&') without_marks.push_back(c);
  }
  if (!names_match(without_marks, name)) return std::string(name);
  return without_marks;
}

NameGroups name_groups(const std::vector<FieldDef>& fields) {
  return name_table(fields).groups;
}

HeaderMapping map_header_names(const std::vector<FieldDef>& fields,
                               std::span<const std::string> names, UnknownNames unknown) {
  const NameTable table = name_table(fields);
  const std::vector<std::vector<std::size_t>>& groups = table.groups.groups;
  HeaderMapping mapping;
  // First the group of every column, and how often each is named.
  std::vector<std::size_t> column_groups;
  column_groups.reserve(names.size());
  std::vector<std::size_t> named(groups.size(), 0);
  for (std::size_t c = 0; c < names.size(); ++c) {
    std::size_t g = 0;
    if ((mapping.fault = named_group(table, names[c], c, unknown, g))) return mapping;
    if (g != NameGroups::kNone && ++named[g] > groups[g].size()) {
      mapping.fault = {HeaderNameFault::Kind::kNamedMoreThanOnce, c, 0};
      return mapping;
    }
    column_groups.push_back(g);
  }
  // Then the k-th column of each group to the k-th field of its order.
  std::vector<std::vector<std::size_t>> orders(groups.size());
  std::vector<std::size_t> taken(groups.size(), 0);
  mapping.fields.reserve(names.size());
  for (const std::size_t g : column_groups) {
    if (g == NameGroups::kNone) {
      mapping.fields.push_back(kSkippedName);
      continue;
    }
    if (taken[g] == 0) orders[g] = occurrence_order(fields, groups[g], named[g]);
    mapping.fields.push_back(orders[g][taken[g]++]);
  }
  return mapping;
}

std::vector<FieldKey> field_keys(const std::vector<FieldDef>& fields) {
  const NameGroups groups = name_groups(fields);
  // Texts a key of a number may not be.
  std::set<std::string, std::less<>> taken;
  for (const FieldDef& f : fields) {
    taken.emplace(f.name());
    taken.insert(column_name(f.name()));
  }
  std::map<std::string, std::size_t, std::less<>> seen;  // fields of each whole name so far
  std::vector<FieldKey> keys;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::size_t g = groups.group_of[i];
    if (g == NameGroups::kNone) continue;
    const std::string_view name = fields[i].name();
    if (groups.groups[g].size() == 1) {
      keys.push_back({i, column_name(name)});
      continue;
    }
    std::size_t number = ++seen[std::string(name)];
    if (number == 1) {
      keys.push_back({i, std::string(name)});
      continue;
    }
    std::string key;
    do {
      key = std::string(name) + "#" + std::to_string(number++);
    } while (taken.contains(key));
    taken.insert(key);
    keys.push_back({i, std::move(key)});
  }
  return keys;
}

HeaderMapping map_json_key(const std::vector<FieldDef>& fields, const std::vector<FieldKey>& keys,
                           std::string_view key, UnknownNames unknown) {
  HeaderMapping mapping;
  for (const FieldKey& k : keys) {
    if (k.key == key) {
      mapping.fields.push_back(k.field);
      return mapping;
    }
  }
  const NameTable table = name_table(fields);
  std::size_t g = 0;
  if (!(mapping.fault = named_group(table, key, 0, unknown, g))) {
    mapping.fields.push_back(g == NameGroups::kNone ? kSkippedName
                                                    : table.groups.groups[g].front());
  }
  return mapping;
}

}  // namespace tab
