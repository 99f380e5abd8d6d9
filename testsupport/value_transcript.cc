#include "testsupport/value_transcript.h"

#include <algorithm>
#include <cstdio>

#include "format/error.h"

namespace tab::testing {

namespace {

void append_escaped(std::string& out, const std::string& value) {
  for (unsigned char c : value) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    }
  }
}

}  // namespace

std::string value_transcript(ValueReader& reader) {
  std::string out;
  // A refused line is skipped as a check run skips it, a bounded number of
  // times.
  for (int errors = 0; errors < 100; ++errors) {
    try {
      while (reader.read_line()) {
        out += "line " + std::to_string(reader.line_counter()) + ", " +
               std::to_string(reader.value_count()) + " values" +
               (reader.line_cut_short() ? ", cut short" : "") + ":";
        const std::size_t kept = std::min(reader.value_count(), reader.values().size());
        for (std::size_t i = 0; i < kept; ++i) {
          out += " [";
          append_escaped(out, reader.values()[i]);
          out += reader.value_cut_short(i) ? "]..." : "]";
        }
        out += "\n";
      }
      out += "end at line " + std::to_string(reader.line_counter()) + "\n";
      return out;
    } catch (const Error& e) {
      out += std::string("error: ") + e.what() + "\n";
      if (!reader.skip_bad_line()) return out;
    }
  }
  return out;
}

}  // namespace tab::testing
