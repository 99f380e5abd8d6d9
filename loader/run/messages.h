// Message texts of tabfill. Every fatal message carries the line counter:
// "tabfill(<line>): <text>". The layers that write files (the record sinks
// and their writers, the new file's layout and output, give_access, the
// swap) and the category list do not know the line: they throw tab::Error
// with what failed alone, and their caller, which knows the line, adds it
// (at_line).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/output.h"
#include "format/error.h"

namespace tab {

// Allocates nothing, so it can be printed when memory has run out; only for
// where the run has no line counter to tell.
constexpr std::string_view kLoaderOutOfMemory = "tabfill(0): out of memory";

std::string loader_message(long line, std::string_view text);

// The refusal of an input that holds no header line.
constexpr std::string_view kNoFieldMappings = "no field mappings found";

// Throws tab::Error with loader_message(line, text).
[[noreturn]] void loader_fail(long line, std::string_view text);

// What a message about the value of a field adds after its text to name
// the field, by its name as the database holds it: " (field '<name>')".
// Given the value, where the text shows it and it is empty or begins or
// ends with a space, which the text does not let a reader see:
// " (field '<name>', value '<value>')".
std::string field_note(std::string_view field_name,
                       std::optional<std::string_view> value = std::nullopt);

// Refuses a value its field cannot take: "<value> is not a valid <what>"
// (a flag, time or date) and the field_note of the field and the value.
[[noreturn]] void refuse_value(long line, std::string_view value, std::string_view what,
                               std::string_view field_name);

// loader_fail with ": <system description of errno_value>" after the text.
[[noreturn]] void loader_fail_errno(long line, std::string_view text, int errno_value);

// Runs `step`, a call into a layer that reports what failed without the
// line counter, and returns what it returns; its failure becomes the
// loader message at input line `line`.
template <typename Step>
decltype(auto) at_line(long line, Step&& step) {
  try {
    return std::forward<Step>(step)();
  } catch (const Error& e) {
    loader_fail(line, e.what());
  }
}

// at_line for a step about the value of one field: its failure names the
// field as well (field_note).
template <typename Step>
decltype(auto) at_field(long line, std::string_view field_name, Step&& step) {
  try {
    return std::forward<Step>(step)();
  } catch (const Error& e) {
    loader_fail(line, e.what() + field_note(field_name));
  }
}

// The notice of a load or check whose standard input is a terminal.
constexpr std::string_view kTypedInputNotice =
    "reading records from the terminal; end them with Ctrl-D";

// Writes the line "tabfill(<line>): <text>" to `out`, a notice that tells
// what the run does; one that cannot be written is dropped, as a warning.
void write_loader_notice(Output& out, long line, std::string_view text);

// Writes the warning line "tabfill(<line>): warning: <text>" to `warn` as
// it happens. A warning that cannot be written is dropped: warnings tell
// of what a load did not store or what failed after it was complete, and
// a failure now would make the exit status say the load did not happen.
void write_loader_warning(Output& warn, long line, std::string_view text);

}  // namespace tab
