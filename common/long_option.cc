/*
 * Finds the value of a long option in either spelling, moving i only when the value is an argument
 * of its own.
 */
#include "common/long_option.h"

namespace tab {

std::optional<std::string> long_option_value(const std::vector<std::string>& args, std::size_t& i,
                                             std::string_view name) {
  const std::string& arg = args[i];
  if (arg == name) {
    if (i + 1 >= args.size() || args[i + 1].empty()) return std::nullopt;
    return args[++i];
  }
  // Refuses "--charset=" and makes arg[name.size()] a valid index.
  if (arg.size() > name.size() + 1 && arg.starts_with(name) && arg[name.size()] == '=') {
    return arg.substr(name.size() + 1);
  }
  return std::nullopt;
}

}  // namespace tab
