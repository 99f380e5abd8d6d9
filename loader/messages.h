// Message texts of tabfill. Every fatal message carries the line counter:
// "tabfill(<line>): <text>".
#pragma once

#include <string>
#include <string_view>

#include "common/output.h"

namespace tab {

// Allocates nothing, so it can be printed when memory has run out; only for
// where the run has no line counter to tell.
constexpr std::string_view kLoaderOutOfMemory = "tabfill(0): out of memory";

std::string loader_message(long line, std::string_view text);

// Throws tab::Error with loader_message(line, text).
[[noreturn]] void loader_fail(long line, std::string_view text);

// Refuses a value its field cannot take: "<value> is not a valid <what>"
// (a flag, time or date).
[[noreturn]] void refuse_value(long line, std::string_view value, std::string_view what);

// loader_fail with ": <system description of errno_value>" after the text.
[[noreturn]] void loader_fail_errno(long line, std::string_view text, int errno_value);

// Writes the warning line "tabfill(<line>): warning: <text>" to `warn` as
// it happens. A warning that cannot be written is dropped: warnings tell
// of what failed after the load was complete, and a failure now would make
// the exit status say the load did not happen.
void write_loader_warning(Output& warn, long line, std::string_view text);

}  // namespace tab
