// RFC 4180 CSV in UTF-8: a header line of the field names without their
// RFC 4180 CSV in UTF-8: a header line of the field names without their
// '&' marks (column_name of format/field_name.h), then one line per
// record; CR LF line ends, values separated by the delimiter (a comma
// unless --delimiter names another byte). A value is quoted only when it
// holds the delimiter, a quote, CR or LF, or starts or ends with a space,
// with every quote inside doubled; a comma is then an ordinary byte. With
// --quote-all every name and every text, category and note value is
// quoted. A line that would be empty (one field, no value) is written as
// "" so that it is not taken for a blank line (makes_blank_line in
// value_writer.h). Flags and choices are 1 or 0, times HH:MM, dates
// YYYY-MM-DD, all unquoted (the delimiter is none of their bytes); no
// time, no date, no note and no value are empty.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/byte_blocks.h"
#include "common/csv_delimiter.h"
#include "common/output.h"
#include "common/simd.h"
#include "dumper/utf8_values.h"
#include "dumper/value_writer.h"

namespace tab {

// The line ends of a text as an editor counts them, every LF and every CR
// that no LF follows, counted over pieces of it given one after the other.
struct LineEndCount {
  long ends = 0;
  bool after_cr = false;  // the last byte given was a CR
};

// Each writes `v` with every quote doubled at `out` and returns the length.
// `out` must have room for 2 * v.size() + kCsvSlack bytes: the fast one is
// the block rewrite of common/byte_blocks.h, storing whole blocks past
// what it keeps, and adds the line ends of `v`, the next piece of a text,
// to `count` (a quoted value is the one that holds line ends, and its line
// ends tell the lines of the dump). The bytewise ones are its reference.
constexpr std::size_t kCsvSlack = kRewriteSlack;
std::size_t double_quotes(std::string_view v, char* out, LineEndCount& count);
std::size_t double_quotes_bytewise(std::string_view v, char* out);
long line_ends_bytewise(std::string_view text);

// Adds the line ends of `text`, the next piece of a text, to `count`.
void add_line_ends(std::string_view text, LineEndCount& count);

// The CSV pieces of the bytes of a set (make_utf8_pieces of utf8_values.h):
// its UTF-8 forms, the quote doubled.
std::unique_ptr<Utf8Pieces> make_csv_pieces(const Charset::Utf8Forms* forms);

// What a pass of the CSV pieces over a text wrote, whether the text holds
// a byte that has it quoted (the delimiter, a quote, CR or LF), and its
// line ends (a quoted value is the one that holds line ends, and its line
// ends tell the lines of the dump). None of it is of use when
// run.undefined.
struct CsvRun {
  PieceRun run;
  bool needs_quotes = false;
  long line_ends = 0;
};

// Each writes the CSV pieces of the bytes of `text` at `out`: its UTF-8
// form with every quote doubled, in one pass. `out` must have room for
// kCsvRoomPerByte * text.size() + kPieceSlack bytes: the fast ones store
// whole blocks past what they keep. `delimiter`: a byte csv_delimiter() takes. The bytewise one is
// its reference.
constexpr std::size_t kCsvRoomPerByte = 4;  // the longest UTF-8 form
CsvRun quote_pieces(std::string_view text, const Utf8Pieces& pieces, char delimiter, char* out);
CsvRun quote_pieces_bytewise(std::string_view text, const Utf8Pieces& pieces, char delimiter,
                             char* out);

#if TAB_AVX512
// 64 bytes at a time, with the line ends counted as it goes: a block
// without a byte to convert or double is stored whole; in any other the
// pieces are made in 32-bit lanes and packed with one compress each 16
// bytes. Only where processor_runs_avx512(), and for pieces without
// four_byte_forms.
CsvRun quote_pieces_avx512(std::string_view text, const Utf8Pieces& pieces, char delimiter,
                           char* out);
#endif

// Every fast pass of this build that this processor runs, for the tests
// that hold each to the bytewise one: the words, SSE2 where the build
// targets it, AVX-512 where the processor has it.
struct NamedQuoter {
  const char* name;
  CsvRun (*quote)(std::string_view text, const Utf8Pieces& pieces, char delimiter, char* out);
};
const std::vector<NamedQuoter>& fast_quoters();

// Whether a UTF-8 byte order mark comes first (--bom).
enum class ByteOrderMark { kNone, kFirst };

// Which texts are quoted: those that need it, or all (--quote-all), so
// that a spreadsheet that takes quoted values as texts keeps 007 and =1+2.
enum class CsvQuoting { kWhereNeeded, kAllTexts };

// The shape of the CSV: --bom, --delimiter and --quote-all.
struct CsvStyle {
  ByteOrderMark bom = ByteOrderMark::kNone;
  char delimiter = kDefaultCsvDelimiter;  // a byte csv_delimiter() takes
  CsvQuoting quoting = CsvQuoting::kWhereNeeded;
};

class CsvWriter : public ValueWriter {
 public:
  // `values`: of the database's texts.
  CsvWriter(Output& out, Utf8Values values, CsvStyle style)
      : out_(out), values_(std::move(values)), style_(style) {}

  void start(const std::vector<FieldDef>& fields, const std::vector<std::string>& keys) override;
  void header_line() override;
  void begin_record(std::uint16_t number) override {
    values_.begin_record(number, lines_ + 1);
    next_ = 0;
  }
  void flag(bool set) override {
    char* at = out_.room(2);
    const std::size_t used = delimit(at);
    at[used] = set ? '1' : '0';
    out_.commit(used + 1);
  }
  void text(std::string_view text) override;
  void no_note() override { plain(""); }
  void time(std::uint16_t minutes) override { plain(iso_time(minutes)); }
  void date(const std::array<std::uint8_t, 3>& stored) override { plain(iso_date(stored)); }
  void no_value() override { plain(""); }
  void end_record() override {
    out_.write("\r\n");
    ++lines_;
  }

 private:
  // A value that never needs quotes.
  void plain(std::string_view v) {
    if (next_++ > 0) out_.put(style_.delimiter);
    if (makes_blank_line(field_count_, v)) return out_.write(kEmptyQuoted);
    out_.write(v);
  }
  // A time or a date, in one fixed-size copy.
  void plain(const IsoText& t) {
    if (t.empty()) return plain("");
    char* at = out_.room(1 + IsoText::kSize);
    const std::size_t used = delimit(at);
    std::memcpy(at + used, t.data(), IsoText::kSize);
    out_.commit(used + t.size());
  }
  // Writes the delimiter in front of the next value, if it has one, at
  // `at`; returns its length.
  std::size_t delimit(char* at) {
    if (next_++ == 0) return 0;
    *at = style_.delimiter;
    return 1;
  }
  // A text or a name, in UTF-8.
  void cell(std::string_view v);

  static constexpr std::size_t kChunk = 4096;  // value bytes quoted at once

  Output& out_;
  Utf8Values values_;
  std::unique_ptr<Utf8Pieces> pieces_;  // nullptr: texts go through convert
  CsvStyle style_;
  std::size_t field_count_ = 0;
  std::size_t next_ = 0;  // the field of the next value
  long lines_ = 0;        // written so far, for messages
};

}  // namespace tab
