// Everything a value reader gives for its input, written out as one text,
// so that two ways of reading the same input can be compared whole: for
// every line the line counter, the value count, each kept value (escaped,
// as its native text) with its cut-short mark; each fatal message, after
// which the reader skips the refused line where it can (as a check run
// does); then the end of input, and the line of the first doubled quote
// where the reader met one.
#pragma once

#include <string>
#include <vector>

#include "loader/input/value_reader.h"

namespace tab::testsupport {

// Reads `reader` to its end, or to an error it cannot skip.
std::string value_transcript(ValueReader& reader);

// A value as the native text form writes it: a text as it is, a flag "1"
// or "0", a time "HHMM", a date "YYYYMMDD", no time or date "".
std::string native_text(const InputValue& value);

// The native texts of the values kept of the line `reader` read last.
std::vector<std::string> line_texts(const ValueReader& reader);

}  // namespace tab::testsupport
