#include "dumper/text_writer.h"

#include <algorithm>
#include <cstdint>

namespace tab {

namespace {

constexpr std::string_view kContinuation = "\\\n";

}  // namespace

TextWriter::TextWriter(Output& out, bool raw_8bit, bool wrap)
    : out_(out), pieces_(EscapeTable(raw_8bit), raw_8bit), wrap_(wrap) {}

void TextWriter::header_line() {
  begin_record();
  for (const FieldDef& f : *fields_) text(f.name());
  end_record();
}

void TextWriter::time(std::uint16_t minutes) {
  char digits[kNumberTextMax];
  emit(std::string_view(digits, put_time_text(minutes, digits)), true);
  end_value();
}

void TextWriter::date(const std::array<std::uint8_t, 3>& stored) {
  char digits[kNumberTextMax];
  emit(std::string_view(digits, put_date_text(stored, digits)), true);
  end_value();
}

void TextWriter::emit_wrapped(std::string_view text, bool breakable) {
  if (breakable) {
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
    return;
  }
  out_.write(text);
  column_ += text.size();
  if (column_ > kWrapWidth) {
    out_.write(kContinuation);
    column_ = 0;
  }
}

void TextWriter::break_line() {
  out_.write(kContinuation);
  column_ = 0;
}

void TextWriter::emit_quoted(std::string_view text) {
  const std::string_view quote(&kQuote, 1);
  emit(quote);
  // The pieces are written in place in the output buffer, a chunk of the
  // text at a time so that the room they may need stays well below the
  // buffer's size; while wrapping, a line's worth at a time: the escaper
  // stops after the piece that takes the column past the width.
  constexpr std::size_t kChunk = 4096;
  while (!text.empty()) {
    const std::size_t chunk = std::min(text.size(), wrap_ ? kWrapWidth + 1 : kChunk);
    char* at = out_.room(chunk * kEscapeRoomPerByte + kEscapeSlack);
    const std::size_t stop_at = !wrap_                  ? SIZE_MAX
                                : column_ <= kWrapWidth ? kWrapWidth + 1 - column_
                                                        : 1;
    const Escaped done = escape_text(text.substr(0, chunk), pieces_, at, stop_at);
    out_.commit(done.written);
    text.remove_prefix(done.consumed);
    if (!wrap_) continue;
    column_ += done.written;
    if (column_ > kWrapWidth) break_line();
  }
  emit(quote);
}

}  // namespace tab
