/*
 * Words the messages that tabspill prints or throws. Fatal texts get their prefix from
 * dumper_message, and the throwing helpers build their text through it before wrapping it in
 * Error. Warnings skip that prefix and go to an Output as a line of their own. The refusal
 * functions turn enum values into fixed phrases.
 */
#include "dumper/messages.h"

#include "common/message_line.h"
#include "format/error.h"

namespace tab {

namespace {
constexpr std::string_view kDumperPrefix = "tabspill: ";
}  // namespace

std::string dumper_message(std::string_view text) {
  return std::string(kDumperPrefix) + std::string(text);
}

std::string_view dumper_message_text(std::string_view message) {
  // A message without the prefix comes back unchanged. The result points into the caller's
  // characters, so it must not outlive them.
  if (message.starts_with(kDumperPrefix)) message.remove_prefix(kDumperPrefix.size());
  return message;
}

void dumper_fail(std::string_view text) {
  throw Error(dumper_message(text));
}

void dumper_fail_errno(std::string_view text, int errno_value) {
  throw Error(dumper_message(with_system_error(std::string(text), errno_value)));
}

std::string database_message(std::string_view text, std::string_view database) {
  // Without a name no ": " is added: "read error" gives "tabspill: read error", and with the name
  // a.db "tabspill: read error: a.db".
  if (database.empty()) return dumper_message(text);
  return dumper_message(std::string(text) + ": " + std::string(database));
}

void database_fail(std::string_view text, std::string_view database) {
  throw Error(database_message(text, database));
}

void write_dumper_warning(Output& warn, std::string_view text) {
  write_message_line(warn, "warning: " + std::string(text));
}

std::string_view refusal_sentence(DatabaseRefusal refusal) {
  switch (refusal) {
    case DatabaseRefusal::kAppointmentBook:
      return "appointment book databases cannot be loaded with tabfill";
    case DatabaseRefusal::kWorldTime:
      return "world time databases cannot be loaded with tabfill";
    case DatabaseRefusal::kRecordType:
      return "databases with record types above 31 cannot be loaded with tabfill";
    case DatabaseRefusal::kNoFieldDefinitions:
      // Leaves the switch for the return below, so that every path out of the function has a text.
      break;
  }
  return "databases without field definitions cannot be loaded with tabfill";
}

std::string_view refusal_text(FieldRefusal refusal) {
  switch (refusal) {
    case FieldRefusal::kNoData:
      return "has no data";
    case FieldRefusal::kAppDefined:
      break;
  }
  return "not handled by tabfill";
}

}  // namespace tab
