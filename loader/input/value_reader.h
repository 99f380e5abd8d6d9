// The loader's input as lines of values: the first line that holds values
// names the columns, every further line is one record. Each text form the
// loader reads is one reader of this kind; the load maps the names of the
// header line to fields and hands the reader the columns, and the record
// builder takes the values of every further line.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "format/field.h"
#include "format/field_name.h"
#include "loader/input/input_value.h"

namespace tab {

class ValueReader {
 public:
  // Values longer than this cannot be stored in any record; a reader keeps
  // one byte more of them, so that the length check still fails, and marks
  // them as cut short.
  static constexpr std::size_t kMaxValueBytes = 65536;
  // A header line keeps at most this many names: the field table holds far
  // fewer fields, so a longer header cannot map, and its names past this
  // bound are only counted, keeping a huge header line's memory small.
  static constexpr std::size_t kMaxHeaderColumns = 4096;

  // The names of a header line in the database's character set, the first
  // kMaxHeaderColumns of them, and how many the line holds: 0 when the
  // input holds no line of values.
  struct HeaderLine {
    std::vector<std::string> names;
    std::size_t count = 0;
  };

  virtual ~ValueReader() = default;

  // Reads the header line, the first line that holds values, and returns
  // its names; throws the messages of read_line() and those of names the
  // database's character set cannot hold. A form whose every line names
  // the fields of its values (JSON Lines) has no header line: it reads
  // nothing and returns nullopt.
  virtual std::optional<HeaderLine> read_header_line();

  // Takes the columns the load mapped: `columns[c]` is the field table
  // position of the field of column c, or kSkippedName for a column the
  // load skips. The values of a skipped column are read as every value
  // of the form is, and then dropped: from here on values() and
  // value_count() are those of the other columns, as if the skipped
  // columns were not in the input (a line with fewer or more values than
  // the columns still counts fewer or more than the columns kept).
  void set_columns(const std::vector<FieldDef>& fields, const std::vector<std::size_t>& columns);

  // Reads the next line of values; false at end of input. Malformed input
  // and read errors throw loader messages at the line counter.
  virtual bool read_line() = 0;

  // After read_line() refused a malformed line: moves past what is left of
  // that line, so that the next read_line() starts on the line after it,
  // and returns true. False when the reader cannot go on (a read error, or
  // a form whose lines cannot be told apart after an error); the error
  // then ends the run. Only a check run reads on after an error.
  virtual bool skip_bad_line() { return false; }

  // The values of the line read: values()[0 .. value_count() - 1], as far
  // as the value limit keeps them; a text holds at most kMaxValueBytes + 1
  // bytes.
  const std::vector<InputValue>& values() const { return values_; }
  // Number of values on the line, also those beyond the value limit.
  std::size_t value_count() const { return count_; }
  // Values beyond this many are counted but not kept (skipped columns
  // aside).
  void set_value_limit(std::size_t n) {
    limit_ = n > kNoLimit - skipped_.size() ? kNoLimit : n + skipped_.size();
  }

  // Input lines consumed so far, for the messages. A form whose records
  // may go over several lines (JSON) names the line where the record read
  // starts instead, and gives the count of lines at the end of the input.
  long line_counter() const { return line_; }

  // Whether any value of the line, also one beyond the value limit, was
  // longer than kMaxValueBytes + 1 bytes.
  bool line_cut_short() const { return line_cut_short_; }

  // The input line of the first doubled quote read so far, 0 for none: a
  // quote that ends quoting with another right after it, as CSV writes a
  // quote inside a quoted value ("Jos ""Pepe"""). Only the native text
  // form finds them: there quotes switch quoting and are never a value's.
  long doubled_quote_line() const { return doubled_quote_line_; }

  // What the lines read so far have named. Whether a line gave column c a
  // value by its name: a form with a header line names every column
  // there; one whose lines name the fields of their values (JSON Lines)
  // only those some line had a key for.
  virtual bool column_named(std::size_t /*c*/) const { return true; }
  // The names a form whose lines name their fields met that name no field
  // and skipped (UnknownNames::kSkip), each once, in the order first met;
  // the columns of a header line are skipped by the load, not here.
  virtual std::vector<std::string> skipped_names() const { return {}; }

 protected:
  static constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);

  // What set_columns() hands on: a reader that reads the flags, times and
  // dates of its own form learns here which columns hold them.
  virtual void take_columns(const std::vector<FieldDef>& /*fields*/,
                            const std::vector<std::size_t>& /*columns*/) {}
  // The last step of read_line() in a form with a header line: drops the
  // values of the skipped columns.
  void drop_skipped_values() {
    if (!skipped_.empty()) drop_values_of_skipped_columns();
  }

  // What read_line() fills in: values_ holds the first min(count_, limit_)
  // values of the line (it may hold stale entries past them), count_ counts
  // every value of the line, line_ the input lines consumed;
  // line_cut_short_ marks a line with a value cut short.
  std::vector<InputValue> values_;
  bool line_cut_short_ = false;
  std::size_t count_ = 0;
  std::size_t limit_ = kNoLimit;
  long line_ = 0;
  long doubled_quote_line_ = 0;

 private:
  void drop_values_of_skipped_columns();

  std::vector<std::size_t> skipped_;  // the skipped columns, in order
};

}  // namespace tab
