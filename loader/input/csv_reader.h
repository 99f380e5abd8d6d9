// Reads RFC 4180 CSV in UTF-8: the first record names the columns, every
// further record is one database record. Values are separated by the
// delimiter (a comma unless --delimiter names another byte; a comma is
// then an ordinary byte). Line ends are CR LF, LF or a lone CR; a byte
// order mark at the very start is skipped; blank lines are skipped. A
// value that starts with a quote runs to the next single quote, with ""
// standing for a quote and line ends kept, each counted in the line
// numbers of messages; after its closing quote only the delimiter or a
// line end may follow. A quote inside an unquoted value is taken as it is.
//
// A record that the input buffer holds whole is read from bit masks of its
// stop bytes (csv_reader_stops.h), its values left in the buffer; any
// other record (the first, one that the buffer's end cuts, one with an
// error) is read byte by byte, the reference that the fast path is tested
// against.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_source.h"
#include "common/csv_delimiter.h"
#include "loader/input/buffered_value_reader.h"
#include "loader/input/csv_reader_stops.h"
#include "loader/input/utf8_columns.h"

namespace tab {

class CsvReader : public BufferedValueReader {
 public:
  // `label` names the input in read error messages; `delimiter` is a byte
  // that csv_delimiter() takes.
  CsvReader(ByteSource& source, std::string label, Charset charset,
            char delimiter = kDefaultCsvDelimiter);

  // Reads the first record as the names of the columns.
  std::optional<HeaderLine> read_header_line() override;
  bool read_line() override;
  bool skip_bad_line() override;

 private:
  // Learns which columns hold flags, times and dates.
  void take_columns(const std::vector<FieldDef>& fields,
                    const std::vector<std::size_t>& columns) override;
  // Reads one record's values, unconverted, into raw_.
  bool read_raw();
  // Takes the next record whole from the buffered bytes where they hold
  // all of it, its line end too, and it is well-formed, with no value as
  // long as kMaxUtf8ValueBytes: its values are then views of the buffer,
  // a quoted value with doubled quotes as it stands there. Otherwise
  // returns false having taken nothing, and the record is read byte by
  // byte (which also finds the end of the input, and the errors).
  bool take_buffered_record();
  // Finds the stops of the buffered bytes, unless they are found already.
  void find_stops();
  // The first stop of `field` at or after stops_base_[from], stops_size_
  // for none.
  std::size_t next_stop(std::uint64_t CsvStopBlock::*field, std::size_t from) const;
  // The closing quote of the quoted value whose opening quote is
  // stops_base_[opening]: the first quote after it that no quote follows
  // and that follows an even number of quotes after the opening one;
  // stops_size_ for none. `doubled_quotes`: whether quotes come between.
  std::size_t closing_quote(std::size_t opening, bool& doubled_quotes) const;
  // The line ends of stops_base_[from, to).
  long lines_between(std::size_t from, std::size_t to) const;
  // The record read byte by byte: its values, as raw_ holds them.
  bool read_copied_record();
  // Value v of the record read, without the second quote of each doubled
  // quote (copied into unquoted_ where it has them).
  std::string_view unquoted(std::size_t v) {
    return raw_[v].doubled_quotes ? copy_unquoted(raw_[v].bytes) : raw_[v].bytes;
  }
  std::string_view copy_unquoted(std::string_view quoted);
  // The next byte, as BufferedValueReader::next() gives it. A read that
  // may refill the buffer makes the stops found of it stale.
  int next() {
    if (in_.buffered().empty()) stops_base_ = nullptr;
    return BufferedValueReader::next();
  }
  // Reads the values of a record from its byte c on; returns the byte that
  // ends the record (a line end or InputBuffer::kEnd).
  int read_values(int c);
  // Takes the line end c that ends a record.
  void end_record(int c);
  int skip_byte_order_mark(int c);
  int read_quoted();
  int read_unquoted(int c);
  // Takes a line end that starts with c (CR or LF) and counts it.
  void take_line_end(int c);
  void add(char c) {
    if (current_.size() < kMaxUtf8ValueBytes) current_.push_back(c);
  }
  void end_value();

  // Whether c ends an unquoted value.
  bool ends_value(int c) const {
    return c == delimiter_ || c == '\n' || c == '\r' || c == InputBuffer::kEnd;
  }

  Utf8Columns columns_;
  char delimiter_;
  // The values of the record read, as far as the value limit keeps them:
  // their bytes, between the quotes of a quoted value, and whether those
  // hold doubled quotes, each standing for one quote.
  struct RawValue {
    std::string_view bytes;
    bool doubled_quotes = false;
  };
  std::vector<RawValue> raw_;
  // Where a record read byte by byte keeps its values, and its value being
  // read.
  std::vector<std::string> copied_;
  std::string current_;
  // The stops of the stops_size_ buffered bytes from stops_base_ on, up to
  // the end of the buffered bytes; stops_base_ is nullptr when none are
  // found (or the buffer may have been refilled since).
  std::vector<CsvStopBlock> stops_;
  const char* stops_base_ = nullptr;
  std::size_t stops_size_ = 0;
  // The values with doubled quotes of a record taken from the buffer, as
  // unquoted() copies them: room for as many bytes as stops_ covers, once
  // one is copied.
  std::unique_ptr<char[]> unquoted_;
  std::size_t unquoted_room_ = 0;
  std::size_t unquoted_used_ = 0;
  bool at_start_ = true;
  // Within a record: its line end is not read yet.
  bool in_record_ = false;
  // The byte a refused value of the record stopped at, where skipping the
  // rest of the record begins.
  int resume_ = InputBuffer::kEnd;
};

}  // namespace tab
