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
#include "loader/input/line_values.h"

namespace tab {

class LineReader final : public BufferedValueReader {
 public:
  // How the reader looks at the bytes it has buffered: kWidest in the
  // widest blocks the processor runs (AVX-512 where it has it), kPortable
  // with the block scans of the build (SSE2 or 64-bit words) only. The
  // tests hold each to the other and to the bytewise path.
  enum class BlockScan { kWidest, kPortable };

  // `label` names the input in read error messages.
  LineReader(ByteSource& source, std::string label, BlockScan scan = BlockScan::kWidest);

  bool read_line() override;
  bool skip_bad_line() override;

 private:
  void add(char c) { line_values_.add(c); }
  void end_value() { line_values_.end_value(); }
  // Hands the values of the line read to values_.
  void finish_line();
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
  // commas, zero bytes and escapes held whole; stops at a line end, an
  // escape that the buffer cuts, a quote that ends quoting as the buffer's
  // last byte, or the end of the buffer, and leaves that byte unread.
  void read_buffered_values(bool& quoting);
  // Notes a doubled quote on the line being read (doubled_quote_line).
  void note_doubled_quote() {
    if (doubled_quote_line_ == 0) doubled_quote_line_ = line_ + 1;
  }

  // The values of the line being read, each kept up to one byte past the
  // value limit; values_ views them.
  LineValues line_values_{kMaxValueBytes + 1};
  bool widest_scan_;
  // Line ends already consumed that belong after the current line.
  long pending_lines_ = 0;
  bool started_ = false;
  // Within the values of a line: its line end is not read yet.
  bool in_line_ = false;
};

}  // namespace tab
