#include "dumper/messages.h"

#include "common/message_line.h"
#include "format/error.h"

namespace tab {

std::string dumper_message(std::string_view text) {
  return "tabspill: " + std::string(text);
}

void dumper_fail(std::string_view text) {
  throw Error(dumper_message(text));
}

void dumper_fail_errno(std::string_view text, int errno_value) {
  throw Error(dumper_message(with_system_error(std::string(text), errno_value)));
}

void write_dumper_warning(Output& warn, std::string_view text) {
  write_message_line(warn, "warning: " + std::string(text));
}

}  // namespace tab
