// The text writer: the comma-separated text form of a dump, and every
// character of it passes through here. It quotes and escapes texts and, with
// line wrapping on, keeps output lines near 70 columns by ending them with a
// backslash and a line feed, which the loader reads as a line continuation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/output.h"
#include "dumper/text_escaper.h"
#include "dumper/value_writer.h"
#include "format/value_text.h"

namespace tab {

constexpr std::size_t kWrapWidth = 70;

// How the bytes 0x80 to 0xFE of texts are written: as octal escapes, or
// as they are (-s). 0xFF is always escaped.
enum class HighBytes { kEscaped, kRaw };
// Whether output lines are wrapped near kWrapWidth columns (-w).
enum class LineWrap { kNone, kWrapped };
// Whether a piece of output may be split across lines by wrapping.
enum class Piece { kWhole, kBreakable };

// `text` quoted and escaped as a dump writes a text value, unwrapped: for
// names and texts shown beside the dump (--fields, --info).
std::string quoted_text(std::string_view text, HighBytes high_bytes);

class TextWriter : public ValueWriter {
 public:
  TextWriter(Output& out, HighBytes high_bytes, LineWrap wrap);

  // The values of a record, comma-separated on one line: flags as 1 or 0,
  // texts quoted, times and dates as digits that may be split by wrapping,
  // and nothing at all for no value, no time or no date (but "" as the only
  // value of a line, see makes_blank_line).
  void start(const std::vector<FieldDef>& fields, const std::vector<std::string>&) override {
    fields_ = &fields;
    field_count_ = fields.size();
  }
  void header_line() override;
  void begin_record(std::uint16_t = 0) override { values_written_ = 0; }
  void flag(bool set) override {
    if (wrap_) return emit_wrapped_value(flag_text(set), Piece::kWhole);
    // The value and a separator in one store; the separator is kept when
    // it follows.
    char* at = out_.room(2);
    at[0] = flag_text(set)[0];
    at[1] = kSeparator;
    out_.commit(1 + separator_follows());
  }
  void text(std::string_view text) override;
  // Written as one piece, so a wrapped line never breaks between the quotes.
  void no_note() override {
    if (wrap_) return emit_wrapped_value(kEmptyQuoted, Piece::kWhole);
    emit(kEmptyQuoted);
    end_value();
  }
  void time(std::uint16_t minutes) override;
  void date(const std::array<std::uint8_t, 3>& stored) override;
  void no_value() override;
  void end_record() override { end_line(); }

  // The pieces the values are made of.
  // A breakable piece may be split across lines; a whole piece is written
  // whole and may end a line after it.
  void emit(std::string_view text, Piece piece = Piece::kWhole) {
    if (wrap_) return emit_wrapped(text, piece);
    out_.write(text);
  }
  void end_line() {
    out_.put('\n');
    column_ = 0;
  }
  // A text as a quoted value, every byte escaped as one piece.
  void emit_quoted(std::string_view text);

  std::size_t column() const { return column_; }

 private:
  // The separator follows every value but the last, so that it is out
  // before the next value is read: a dump cut short by an error ends with it.
  // Counts the value; 1 when the separator follows it, else 0.
  std::size_t separator_follows() { return ++values_written_ < field_count_ ? 1 : 0; }
  void end_value() {
    if (separator_follows() != 0) emit(std::string_view(&kSeparator, 1));
  }
  // A time or date as digits that wrapping may split, or no value as
  // nothing (as "" when it is the line's only value: makes_blank_line).
  void bare_value(std::string_view digits);
  // Without wrapping: the `length` digits at `at`, in the output buffer's
  // room, which has room for kEmptyQuoted and the separator after them,
  // kept as bare_value writes them.
  void commit_bare_value(char* at, std::size_t length);
  // Without wrapping: the quoted text and the separator when it follows.
  void put_quoted_value(std::string_view text);
  // The pieces of values (a separator, a flag, a quote, digits) are at
  // most kShortPiece bytes long, and with a break at most kShortRoom;
  // longer ones are written as any text is (emit_wrapped_long).
  static constexpr std::size_t kShortPiece = 16;
  static constexpr std::size_t kShortRoom = kShortPiece + 2;
  void emit_wrapped(std::string_view text, Piece piece);
  // A value's last piece and the separator when it follows, in one room of
  // the output buffer.
  void emit_wrapped_value(std::string_view text, Piece piece);
  // Writes a piece of up to kShortPiece bytes at `at`, wrapped as
  // emit_wrapped writes it; returns the bytes written.
  std::size_t put_wrapped(char* at, std::string_view text, Piece piece);
  void emit_wrapped_long(std::string_view text, Piece piece);
  // The opening quote and the escaped pieces of `text`.
  void emit_quote_and_pieces(std::string_view text);
  // Writes escaped pieces, breaking the line after the piece that takes
  // the column past the width.
  void wrap_pieces(std::string_view escaped);
  void break_line();

  static constexpr std::size_t kChunk = 4096;  // text bytes escaped at once
  // A wrapped line's bytes are copied by this many at once: more than the
  // longest line before its continuation (see wrap_pieces).
  static constexpr std::size_t kLineCopy = 80;

  Output& out_;
  EscapeTable escapes_;
  EscapeFunction escape_;  // fastest_escaper(escapes_)
  bool wrap_;
  std::size_t column_ = 0;  // counted only while wrapping
  const std::vector<FieldDef>* fields_ = nullptr;
  std::size_t field_count_ = 0;     // the values of a line
  std::size_t values_written_ = 0;  // of the current line
  // The escaped pieces of a chunk before they are wrapped, and kLineCopy
  // bytes more for the copies of lines; made on first use.
  std::unique_ptr<char[]> wrap_room_;
};

}  // namespace tab
