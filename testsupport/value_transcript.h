// Everything a value reader gives for its input, written out as one text,
// so that two ways of reading the same input can be compared whole: for
// every line the line counter, the value count, each kept value (escaped)
// with its cut-short mark; each fatal message, after which the reader
// skips the refused line where it can (as a check run does); then the end
// of input.
#pragma once

#include <string>

#include "loader/value_reader.h"

namespace tab::testing {

// Reads `reader` to its end, or to an error it cannot skip.
std::string value_transcript(ValueReader& reader);

}  // namespace tab::testing
