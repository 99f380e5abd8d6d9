// Every message of the programs is one line of printable text (the usage
// message alone is three such lines: what is wrong, the usage line and
// where to read more). A name or value taken into a message may hold any
// byte; every byte that is not printable ASCII (below 0x20, 0x7F and
// above) is written as a backslash and three octal digits, so that no
// value ends the line early or reaches a terminal as a control sequence.
// Backslashes stay as they are.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "common/output.h"
#include "format/error.h"

namespace tab {

// The printable form of `text`.
std::string printable_text(std::string_view text);

// Writes the printable form of `text` and a line end to `stream`. Allocates
// nothing, so it also reports running out of memory.
void print_message_line(std::FILE* stream, std::string_view text);

// Prints the message of `error`: each of its lines as print_message_line
// does. Allocates nothing.
void print_error(std::FILE* stream, const Error& error);

// Writes the printable form of `text` and a line end to `out` and flushes
// it, so that the line is out before anything the run does next; a failed
// write throws as `out` does.
void write_message_line(Output& out, std::string_view text);

}  // namespace tab
