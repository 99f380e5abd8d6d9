// How a name of the header line names a field: both are cut to their first
// 20 characters, every '&' is removed, and what remains is compared ignoring
// the case of letters. A column names the first field whose name matches.
#pragma once

#include <string>
#include <string_view>

namespace tab {

bool names_match(std::string_view header_name, std::string_view field_name);

// What a name is compared by: two names match exactly when their keys are
// equal.
std::string name_match_key(std::string_view name);

}  // namespace tab
