#include "dumper/text_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tab {

namespace {

constexpr std::string_view kContinuation = "\\\n";

}  // namespace

TextWriter::TextWriter(Output& out, HighBytes high_bytes, LineWrap wrap)
    : out_(out),
      escapes_(high_bytes == HighBytes::kRaw),
      escape_(fastest_escaper(escapes_)),
      wrap_(wrap == LineWrap::kWrapped) {}

void TextWriter::header_line() {
  begin_record();
  for (const FieldDef& f : *fields_) text(f.name());
  end_record();
}

void TextWriter::text(std::string_view text) {
  if (!wrap_) return put_quoted_value(text);
  emit_quote_and_pieces(text);
  emit_wrapped_value(std::string_view(&kQuote, 1), Piece::kWhole);
}

void TextWriter::time(std::uint16_t minutes) {
  if (!wrap_) {
    char* at = out_.room(kNumberTextMax + kEmptyQuoted.size() + 1);
    return commit_bare_value(at, put_time_text(minutes, at));
  }
  char digits[kNumberTextMax];
  bare_value(std::string_view(digits, put_time_text(minutes, digits)));
}

void TextWriter::date(const std::array<std::uint8_t, 3>& stored) {
  if (!wrap_) {
    char* at = out_.room(kNumberTextMax + kEmptyQuoted.size() + 1);
    return commit_bare_value(at, put_date_text(stored, at));
  }
  char digits[kNumberTextMax];
  bare_value(std::string_view(digits, put_date_text(stored, digits)));
}

void TextWriter::no_value() {
  if (!wrap_) return commit_bare_value(out_.room(kEmptyQuoted.size() + 1), 0);
  bare_value({});
}

void TextWriter::commit_bare_value(char* at, std::size_t length) {
  if (makes_blank_line(field_count_, std::string_view(at, length))) {
    std::memcpy(at, kEmptyQuoted.data(), kEmptyQuoted.size());
    length = kEmptyQuoted.size();
  }
  at[length] = kSeparator;
  out_.commit(length + separator_follows());
}

void TextWriter::bare_value(std::string_view digits) {
  if (makes_blank_line(field_count_, digits)) {
    emit_wrapped_value(kEmptyQuoted, Piece::kWhole);
  } else {
    emit_wrapped_value(digits, Piece::kBreakable);
  }
}

namespace {

// Copies `n` <= kShortPiece bytes with at most two copies of a fixed size,
// which overlap where n is not their size.
inline void copy_short(char* to, const char* from, std::size_t n) {
  if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

}  // namespace

void TextWriter::emit_wrapped(std::string_view text, Piece piece) {
  if (text.size() > kShortPiece) return emit_wrapped_long(text, piece);
  char* at = out_.room(kShortRoom);
  out_.commit(put_wrapped(at, text, piece));
}

void TextWriter::emit_wrapped_value(std::string_view text, Piece piece) {
  if (text.size() > kShortPiece) {
    emit_wrapped_long(text, piece);
    return end_value();
  }
  char* at = out_.room(2 * kShortRoom);
  std::size_t length = put_wrapped(at, text, piece);
  if (separator_follows() != 0) {
    length += put_wrapped(at + length, std::string_view(&kSeparator, 1), Piece::kWhole);
  }
  out_.commit(length);
}

std::size_t TextWriter::put_wrapped(char* at, std::string_view text, Piece piece) {
  // At most one break: after a break the column is 0, and the rest fits.
  std::size_t length = 0;
  if (piece == Piece::kBreakable && text.size() + column_ > kWrapWidth) {
    const std::size_t room = kWrapWidth - column_;
    copy_short(at, text.data(), room);
    std::memcpy(at + room, kContinuation.data(), kContinuation.size());
    length = room + kContinuation.size();
    text.remove_prefix(room);
    column_ = 0;
  }
  copy_short(at + length, text.data(), text.size());
  length += text.size();
  column_ += text.size();
  if (piece == Piece::kWhole && column_ > kWrapWidth) {
    std::memcpy(at + length, kContinuation.data(), kContinuation.size());
    length += kContinuation.size();
    column_ = 0;
  }
  return length;
}

void TextWriter::emit_wrapped_long(std::string_view text, Piece piece) {
  if (piece == Piece::kWhole) {
    out_.write(text);
    column_ += text.size();
    if (column_ > kWrapWidth) break_line();
    return;
  }
  while (text.size() + column_ > kWrapWidth) {
    std::size_t room = kWrapWidth - column_;
    out_.write(text.substr(0, room));
    out_.write(kContinuation);
    text.remove_prefix(room);
    column_ = 0;
  }
  if (!text.empty()) {
    out_.write(text);
    column_ += text.size();
  }
}

void TextWriter::break_line() {
  out_.write(kContinuation);
  column_ = 0;
}

namespace {

// Whether the four bytes before `end` hold a backslash, the first byte of
// every escape: where none does, the byte before `end` is plain and ends
// its piece. One load of four bytes; a byte equal to the backslash is zero
// after the xor.
bool escape_near(const char* end) {
  std::uint32_t word;
  std::memcpy(&word, end - 4, 4);
  const std::uint32_t x = word ^ 0x01010101U * static_cast<unsigned char>(kEscape);
  return ((x - 0x01010101U) & ~x & 0x80808080U) != 0;
}

}  // namespace

void TextWriter::wrap_pieces(std::string_view escaped) {
  // The lines go to one room of the output buffer: a line after the first
  // takes at least kWrapWidth + 1 of the pieces' bytes, and each line and
  // its continuation, or the rest, fits in kLineCopy bytes, copied in one
  // fixed-size step from the wrap room, which has them.
  char* const start = out_.room(
      escaped.size() + kContinuation.size() * (escaped.size() / (kWrapWidth + 1) + 2) + kLineCopy);
  char* at = start;
  const char* from = escaped.data();
  std::size_t left = escaped.size();
  // The byte at room - 1 takes the column past the width.
  std::size_t room = column_ <= kWrapWidth ? kWrapWidth + 1 - column_ : 1;
  bool broken = false;
  while (left >= room) {
    std::memcpy(at, from, kLineCopy);
    // The piece of byte room - 1 <= kWrapWidth ends at most 4 bytes after
    // it.
    const std::size_t end = room >= 4 && !escape_near(from + room)
                                ? room
                                : piece_end(std::string_view(from, left), room - 1);
    std::memcpy(at + end, kContinuation.data(), kContinuation.size());
    at += end + kContinuation.size();
    from += end;
    left -= end;
    room = kWrapWidth + 1;
    broken = true;
  }
  std::memcpy(at, from, kLineCopy);
  at += left;
  column_ = broken ? left : column_ + left;
  out_.commit(static_cast<std::size_t>(at - start));
}

void TextWriter::emit_quoted(std::string_view text) {
  emit_quote_and_pieces(text);
  emit(std::string_view(&kQuote, 1));
}

void TextWriter::emit_quote_and_pieces(std::string_view text) {
  emit(std::string_view(&kQuote, 1));
  // A chunk of the text at a time, so that the room its pieces may need
  // stays well below the output buffer's size. Without wrapping the pieces
  // are written in place in the output buffer; with it, beside it first.
  constexpr std::size_t kRoom = kChunk * kEscapeRoomPerByte + kEscapeSlack;
  if (wrap_ && !wrap_room_) wrap_room_.reset(new char[kRoom + kLineCopy]());
  while (!text.empty()) {
    const std::string_view chunk = text.substr(0, kChunk);
    text.remove_prefix(chunk.size());
    if (!wrap_) {
      out_.commit(escape_(chunk, escapes_, out_.room(kRoom)));
    } else {
      const std::size_t written = escape_(chunk, escapes_, wrap_room_.get());
      wrap_pieces(std::string_view(wrap_room_.get(), written));
    }
  }
}

void TextWriter::put_quoted_value(std::string_view text) {
  // A text of up to a chunk, the most common by far, in one room of the
  // output buffer with its quotes and separator.
  constexpr std::size_t kRoom = kChunk * kEscapeRoomPerByte + kEscapeSlack;
  if (text.size() > kChunk) {
    emit_quoted(text);
    return end_value();
  }
  char* at = out_.room(1 + kRoom + 2);
  at[0] = kQuote;
  const std::size_t end = 1 + escape_(text, escapes_, at + 1);
  at[end] = kQuote;
  at[end + 1] = kSeparator;
  out_.commit(end + 1 + separator_follows());
}

std::string quoted_text(std::string_view text, HighBytes high_bytes) {
  const EscapeTable table(high_bytes == HighBytes::kRaw);
  std::string quoted(1, kQuote);
  for (char c : text) quoted += table.piece(static_cast<std::uint8_t>(c));
  quoted += kQuote;
  return quoted;
}

}  // namespace tab
