// What the load sequence adds to a refusal, and warns of, where the input
// or the command line is plainly meant in another way: a header line that
// is JSON, or whose columns are separated by another byte than the comma;
// an input that holds nothing to load; the input and the database named
// the wrong way round; a quote doubled inside quotes, as CSV writes one,
// in the native text, whose quotes only switch quoting. The readers and
// the database checks refuse what they find with their own message; the
// load sequence, which knows the form and the names given, calls these to
// say what to do instead.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/output.h"
#include "format/field.h"
#include "loader/input/value_reader.h"
#include "loader/run/command_line.h"

namespace tab {

// What follows the message of a header line that cannot be mapped, read at
// input line `line`; "" where nothing points to another form:
//   " (the input is empty)"                      no header line, and no line
//   " (the input looks like JSON: use --json)"   its first name begins with { or [
//   " (the columns are separated by ';': use --csv --delimiter ';')"
//   " (the columns are separated by tabs: use --csv --delimiter tab)"
//       names holding that byte, split at it, would all map to fields.
std::string header_line_hint(const std::vector<FieldDef>& fields,
                             const ValueReader::HeaderLine& header, long line);

// Refuses an input of `form` that held no record at all where the form has
// no header line to refuse it for (JSON): "no field mappings found (the
// input is empty)", or "(the input holds no JSON object)" after lines
// without one (`[]`). A load of it would empty the database without a word,
// as after a program before it in a pipe that failed.
void refuse_if_no_records(InputForm form, const ValueReader& reader);

// What follows the refusal of a database that is not one: " (the database
// comes first: tabfill DATABASE INPUT)" where the file open on
// `database_fd` does not begin with the database signature and the input
// file named `input` (a regular file) does; else "".
std::string swapped_arguments_hint(int database_fd, const std::optional<std::string>& input);

// Writes the warning of the first doubled quote that `reader` met, if it
// met one: "tabfill(N): warning: line L: a doubled quote, as CSV writes it:
// for CSV use --csv", N the lines read so far.
void warn_of_doubled_quote(const ValueReader& reader, Output& warn);

// Runs `read`, which reads the lines of the input of `reader`, then
// warn_of_doubled_quote: once, at the end of the input or, when `read`
// fails, before its refusal is thrown on (a doubled quote may explain it).
template <typename Read>
void reading_input(const ValueReader& reader, Output& warn, Read&& read) {
  try {
    std::forward<Read>(read)();
  } catch (...) {
    warn_of_doubled_quote(reader, warn);
    throw;
  }
  warn_of_doubled_quote(reader, warn);
}

}  // namespace tab
