// Long options that take a value, alike in both programs.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tab {

// The value of the option `name` ("--charset") when args[i] is it: given
// as "--charset VALUE" (i then moves past the value) or "--charset=VALUE".
// nullopt when args[i] is another argument or the value is missing or
// empty.
std::optional<std::string> long_option_value(const std::vector<std::string>& args, std::size_t& i,
                                             std::string_view name);

}  // namespace tab
