#include "format/field_name.h"

#include <string>

namespace tab {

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

std::optional<std::size_t> named_field(const std::vector<FieldDef>& fields,
                                       std::string_view header_name) {
  const std::string key = name_match_key(header_name);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (name_match_key(fields[i].name()) == key) return i;
  }
  return std::nullopt;
}

}  // namespace tab
