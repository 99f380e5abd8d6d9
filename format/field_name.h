// How a name of the header line names a field: both are cut to their first
// 20 characters, every '&' is removed, and what remains is compared ignoring
// the case of letters. A column names the first field whose name matches.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/field.h"

namespace tab {

bool names_match(std::string_view header_name, std::string_view field_name);

// The field table position of the field a column named `header_name`
// names: the first whose name matches; nullopt when none does.
std::optional<std::size_t> named_field(const std::vector<FieldDef>& fields,
                                       std::string_view header_name);

// What a name is compared by: two names match exactly when their keys are
// equal.
std::string name_match_key(std::string_view name);

}  // namespace tab
