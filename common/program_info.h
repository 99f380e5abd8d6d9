// --help and --version of both programs. They are recognised only as whole
// arguments, so every option letter keeps its meaning: "-help" is a group
// of letters (common/command_line_reader.h takes it for a mistyped
// "--help"; h as an option letter asks for the help).
#pragma once

#include <string>
#include <string_view>

#include "common/output.h"

namespace tab {

enum class InfoRequest { kNone, kHelp, kVersion };

// kHelp for exactly "--help", kVersion for exactly "--version", else kNone.
InfoRequest info_request(std::string_view arg);

// The version of the programs, e.g. "0.1.0".
std::string_view tools_version();

// "<program> <version>\n"
std::string version_text(std::string_view program);

// Writes what `request` asks for, `help` or the version line of `program`,
// to `out` and flushes it; a failed write throws as `out` does.
void write_info(InfoRequest request, std::string_view help, std::string_view program, Output& out);

}  // namespace tab
