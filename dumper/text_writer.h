// The text writer: every character of the dump passes through it. It quotes
// and escapes texts and, with line wrapping on, keeps output lines near 70
// columns by ending them with a backslash and a line feed, which the loader
// reads as a line continuation.
#pragma once

#include <cstddef>
#include <string_view>

#include "dumper/output.h"
#include "dumper/text_escaper.h"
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
  void break_line();

  Output& out_;
  EscapePieces pieces_;
  bool wrap_;
  std::size_t column_ = 0;  // counted only while wrapping
};

}  // namespace tab
