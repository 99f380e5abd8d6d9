/*
 * Drives a ValueReader line by line and appends what it reports to one string. An Error leaves the
 * inner loop with the text so far kept, and the outer loop resumes reading once the reader has
 * skipped the line. The transcript and line_texts share native_text, but only the transcript
 * escapes its result.
 */
#include "testsupport/value_transcript.h"

#include <algorithm>
#include <cstdio>

#include "format/error.h"
#include "format/value_text.h"

namespace tab::testsupport {

namespace {

void append_escaped(std::string& out, const std::string& value) {
  // The unsigned type keeps high bytes positive, so 0xE9 prints as \351 rather than a
  // sign-extended number. A backslash becomes \134, so text that looks like an escape stays
  // distinct from a real one.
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

// The reader's first doubled quote, where it met one, as the last line.
std::string& with_doubled_quote(std::string& out, const ValueReader& reader) {
  if (reader.doubled_quote_line() != 0) {
    out += "doubled quote at line " + std::to_string(reader.doubled_quote_line()) + "\n";
  }
  return out;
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
        // The smaller size bounds the index, so counted values that were not kept are never read.
        const std::size_t kept = std::min(reader.value_count(), reader.values().size());
        for (std::size_t i = 0; i < kept; ++i) {
          const InputValue& value = reader.values()[i];
          out += " [";
          append_escaped(out, native_text(value));
          out += value.cut_short() ? "]..." : "]";
        }
        out += "\n";
      }
      out += "end at line " + std::to_string(reader.line_counter()) + "\n";
      return with_doubled_quote(out, reader);
    } catch (const Error& e) {
      out += std::string("error: ") + e.what() + "\n";
      if (!reader.skip_bad_line()) return with_doubled_quote(out, reader);
    }
  }
  // Reached after 100 skipped errors: the transcript then has no "end at line" entry.
  return with_doubled_quote(out, reader);
}

std::string native_text(const InputValue& value) {
  switch (value.form()) {
    case InputValue::Form::kText:
      return std::string(value.text());
    case InputValue::Form::kFlag:
      return std::string(flag_text(value.flag()));
    case InputValue::Form::kTime:
      return time_text(value.time());
    case InputValue::Form::kDate:
      return date_text(value.date());
  }
  return {};
}

std::vector<std::string> line_texts(const ValueReader& reader) {
  std::vector<std::string> texts;
  // Same bound as in value_transcript, so the result can be shorter than value_count().
  const std::size_t kept = std::min(reader.value_count(), reader.values().size());
  for (std::size_t i = 0; i < kept; ++i) texts.push_back(native_text(reader.values()[i]));
  return texts;
}

}  // namespace tab::testsupport
