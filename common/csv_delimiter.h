// The delimiter of the CSV form, alike in both programs: a comma unless
// --delimiter names another. One byte, so that the scans of common/
// byte_scan.h take it as a stop byte as they take the comma.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tab {

struct Usage;  // common/command_line_reader.h

constexpr char kDefaultCsvDelimiter = ',';

// The delimiter that the value of --delimiter names: "tab" or "\t" (a
// backslash and a t) for a tab, else a single byte that is a tab or
// printable ASCII (0x20 to 0x7E) other than the double quote, a digit, '-'
// and ':'. nullopt for any other value: a quote, CR or LF would end values
// where CSV keeps them; digits, '-' and ':' stand in the flags, times and
// dates, which the CSV writes unquoted; a character beyond ASCII is more
// than one byte in UTF-8.
std::optional<char> csv_delimiter(std::string_view value);

// The delimiter that `value`, given to --delimiter on the command line of
// `usage`, names; a usage error for a value csv_delimiter() does not take:
// "unknown delimiter ';;' (tab, or one printable ASCII character other
// than ", the digits, - and :)".
char delimiter_option(const Usage& usage, const std::string& value);

}  // namespace tab
