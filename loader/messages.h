// Message texts of tabfill. Every fatal message carries the line counter:
// "tabfill(<line>): <text>".
#pragma once

#include <string>
#include <string_view>

namespace tab {

// Allocates nothing, so it can be printed when memory has run out; only for
// where the run has no line counter to tell.
constexpr std::string_view kLoaderOutOfMemory = "tabfill(0): out of memory";

std::string loader_message(long line, std::string_view text);

// Throws tab::Error with loader_message(line, text).
[[noreturn]] void loader_fail(long line, std::string_view text);

// loader_fail with ": <system description of errno_value>" after the text.
[[noreturn]] void loader_fail_errno(long line, std::string_view text, int errno_value);

}  // namespace tab
