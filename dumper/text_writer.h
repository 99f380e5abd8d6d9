// The text writer: every character of the dump passes through it. It quotes
// and escapes texts and, with line wrapping on, keeps output lines near 70
// columns by ending them with a backslash and a line feed, which the loader
// reads as a line continuation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dumper/output.h"
#include "format/value_text.h"

namespace tab {

constexpr std::size_t kWrapWidth = 70;

class TextWriter {
 public:
  TextWriter(Output& out, bool raw_8bit, bool wrap);

  // A breakable piece may be split across lines; any other piece is written
  // whole and may end a line after it.
  void emit(std::string_view text, bool breakable = false) {
    if (wrap_) return emit_wrapped(text, breakable);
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
  void emit_wrapped(std::string_view text, bool breakable);
  // Writes bytes that are written as themselves, each as its own piece.
  void emit_plain_run(std::string_view run) {
    if (wrap_) return wrap_plain_run(run);
    out_.write(run);
  }
  void wrap_plain_run(std::string_view run);
  // An escape is a piece that is not breakable.
  void emit_escape(std::uint8_t byte) {
    const std::size_t n = escapes_.piece(byte).size();
    out_.write4(pieces_[byte].data(), n);
    if (!wrap_) return;
    column_ += n;
    if (column_ > kWrapWidth) break_line();
  }
  void break_line();

  Output& out_;
  EscapeTable escapes_;
  std::array<std::array<char, 4>, 256> pieces_{};  // the table's pieces, 4 bytes each
  bool raw_8bit_;
  bool wrap_;
  bool fast_scan_ = true;   // every byte to escape is a stop byte
  std::size_t column_ = 0;  // counted only while wrapping
};

}  // namespace tab
