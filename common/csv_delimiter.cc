/*
 * Maps the value of --delimiter to one byte: csv_delimiter() decides, and delimiter_option() turns
 * its nullopt into a usage error that quotes the value.
 */
#include "common/csv_delimiter.h"

#include "common/command_line_reader.h"

namespace tab {

std::optional<char> csv_delimiter(std::string_view value) {
  if (value == "tab" || value == "\\t") return '\t';
  // Refuses the empty value as well, so value[0] exists below.
  if (value.size() != 1) return std::nullopt;
  const char c = value[0];
  if (c == '\t') return c;
  // Where char is signed, bytes from 0x80 up are negative and fail the first test.
  const bool printable = c >= 0x20 && c <= 0x7E;
  const bool in_plain_values = (c >= '0' && c <= '9') || c == '-' || c == ':';
  if (printable && c != '"' && !in_plain_values) return c;
  return std::nullopt;
}

char delimiter_option(const Usage& usage, const std::string& value) {
  const std::optional<char> delimiter = csv_delimiter(value);
  if (!delimiter) {
    usage_fail(usage, "unknown delimiter '" + value +
                          "' (tab, or one printable ASCII character other than \", the digits, "
                          "- and :)");
  }
  return *delimiter;
}

}  // namespace tab
