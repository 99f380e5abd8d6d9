// How a name of the header line names a field: both are cut to their first
// 20 characters, every '&' is removed, and what remains is compared ignoring
// the case of letters. A column names the first field whose name matches.
#pragma once

#include <string_view>

namespace tab {

bool names_match(std::string_view header_name, std::string_view field_name);

}  // namespace tab
