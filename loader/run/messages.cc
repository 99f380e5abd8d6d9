/*
 * Forms message texts and either throws them as tab::Error or writes them to an Output, both by
 * way of loader_message, which puts the line counter in front.
 */
#include "loader/run/messages.h"

#include "common/message_line.h"
#include "format/error.h"

namespace tab {

std::string loader_message(long line, std::string_view text) {
  return "tabfill(" + std::to_string(line) + "): " + std::string(text);
}

void loader_fail(long line, std::string_view text) {
  throw Error(loader_message(line, text));
}

std::string field_note(std::string_view field_name, std::optional<std::string_view> value) {
  std::string note = " (field '" + std::string(field_name) + "'";
  // The empty test comes first because front() and back() are undefined on an empty view. A value
  // ' 930' is shown in quotes; 930 adds only the field name.
  if (value && (value->empty() || value->front() == ' ' || value->back() == ' ')) {
    note += ", value '" + std::string(*value) + "'";
  }
  return note + ")";
}

void refuse_value(long line, std::string_view value, std::string_view what,
                  std::string_view field_name) {
  loader_fail(line, std::string(value) + " is not a valid " + std::string(what) +
                        field_note(field_name, value));
}

void write_loader_notice(Output& out, long line, std::string_view text) {
  // Only tab::Error is dropped; a std::bad_alloc from building the text still reaches the caller.
  try {
    write_message_line(out, loader_message(line, text));
  } catch (const Error&) {
  }
}

void write_loader_warning(Output& warn, long line, std::string_view text) {
  write_loader_notice(warn, line, "warning: " + std::string(text));
}

void loader_fail_errno(long line, std::string_view text, int errno_value) {
  throw Error(loader_message(line, with_system_error(std::string(text), errno_value)));
}

}  // namespace tab
