// Message texts of tabfill. Every fatal message carries the line counter:
// "tabfill(<line>): <text>".
#pragma once

#include <string>
#include <string_view>

namespace tab {

std::string loader_message(long line, std::string_view text);

// Throws tab::Error with loader_message(line, text).
[[noreturn]] void loader_fail(long line, std::string_view text);

// loader_fail with ": <system description of errno_value>" after the text.
[[noreturn]] void loader_fail_errno(long line, std::string_view text, int errno_value);

}  // namespace tab
