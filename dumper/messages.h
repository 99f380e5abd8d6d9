// Message texts of tabspill. A fatal message is "tabspill: <text>"; a
// warning is the line "warning: <text>" on the warning output, in its
// printable form (see common/message_line.h).
#pragma once

#include <string>
#include <string_view>

#include "common/output.h"
#include "format/acceptance.h"

namespace tab {

// Allocates nothing, so it can be printed when memory has run out.
constexpr std::string_view kDumperOutOfMemory = "tabspill: out of memory";

std::string dumper_message(std::string_view text);

// The text of a message that dumper_message made: `message` without its
// "tabspill: ".
std::string_view dumper_message_text(std::string_view message);

// Throws tab::Error with dumper_message(text).
[[noreturn]] void dumper_fail(std::string_view text);

// dumper_fail with ": <system description of errno_value>" after the text.
[[noreturn]] void dumper_fail_errno(std::string_view text, int errno_value);

// A message about the database named `database` (ByteFile::name): the
// dumper_message of "<text>: <database>", or of the text alone for bytes
// without a name.
std::string database_message(std::string_view text, std::string_view database);

// Throws tab::Error with database_message(text, database).
[[noreturn]] void database_fail(std::string_view text, std::string_view database);

// Writes the warning line and flushes it, so that it is out before any
// later error.
void write_dumper_warning(Output& warn, std::string_view text);

// Why tabfill refuses a database, as a sentence for a warning and the field
// listing: "world time databases cannot be loaded with tabfill".
std::string_view refusal_sentence(DatabaseRefusal refusal);

// Why tabfill refuses a column naming a field, for the field listing:
// "has no data", "not handled by tabfill".
std::string_view refusal_text(FieldRefusal refusal);

}  // namespace tab
