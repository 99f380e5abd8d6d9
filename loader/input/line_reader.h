// Reads the loader's input one line of comma-separated values at a time,
// and counts the input lines consumed for the messages.
//
// A line ends at LF, at CR LF, or at a CR that no LF follows; CRs directly
// before an LF belong to its line end (CR CR LF is one line end, as a
// doubly converted text holds it). No byte of the text is dropped.
#pragma once

#include <string>

#include "common/byte_source.h"
#include "loader/input/buffered_value_reader.h"
#include "loader/input/value_buffer.h"

namespace tab {

class LineReader final : public BufferedValueReader {
 public:
  // `label` names the input in read error messages.
  LineReader(ByteSource& source, std::string label);

  bool read_line() override;
  bool skip_bad_line() override;

 private:
  void add(char c);
  void end_value();
  // Reads an escape after its backslash; true when it also ended the line.
  bool read_escape();
  // Reads the `count` digits of a numeric escape "\<lead>..." into `digits`;
  // refuses the escape when the input ends or a line end comes first.
  void read_escape_digits(char lead, char* digits, int count);
  [[noreturn]] void refuse_escape(std::string_view text);
  // Consumes the line end that begins with `c` (LF or CR) and returns how
  // many line ends it held: 1, or k for k CRs that no LF follows.
  long take_line_end(int c);
  // Skips blank lines and comment lines from `c` on; returns the first
  // byte of the next line, or InputBuffer::kEnd.
  int skip_between_records(int c);
  // Reads the values of a line that begins with `c`, those of skipped
  // columns dropped; always true.
  bool read_values(int c);
  // Reads on in the buffer while the bytes there are plain bytes, quotes,
  // commas and escapes held whole; stops at a line end, an escape that the
  // buffer cuts, a quote that ends quoting as the buffer's last byte, or
  // the end of the buffer, and leaves that byte unread.
  void read_buffered_values(bool& quoting);
  // Notes a doubled quote on the line being read (doubled_quote_line).
  void note_doubled_quote() {
    if (doubled_quote_line_ == 0) doubled_quote_line_ = line_ + 1;
  }

  // The value being read, kept up to one byte past the value limit.
  ValueBuffer current_{kMaxValueBytes + 1};
  // Line ends already consumed that belong after the current line.
  long pending_lines_ = 0;
  bool started_ = false;
  // Within the values of a line: its line end is not read yet.
  bool in_line_ = false;
};

}  // namespace tab
