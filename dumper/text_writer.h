// The text writer: every character of the dump passes through it. It quotes
// and escapes texts and, with line wrapping on, keeps output lines near 70
// columns by ending them with a backslash and a line feed, which the loader
// reads as a line continuation.
#pragma once

#include <cstddef>
#include <string_view>

#include "dumper/output.h"
#include "format/text_format.h"

namespace tab {

constexpr std::size_t kWrapWidth = 70;

class TextWriter {
 public:
  TextWriter(Output& out, bool raw_8bit, bool wrap) : out_(out), escapes_(raw_8bit), wrap_(wrap) {}

  // A breakable piece may be split across lines; any other piece is written
  // whole and may end a line after it.
  void emit(std::string_view text, bool breakable = false);
  void end_line();
  // A text as a quoted value, every byte escaped as one piece.
  void emit_quoted(std::string_view text);

  std::size_t column() const { return column_; }

 private:
  Output& out_;
  EscapeTable escapes_;
  bool wrap_;
  std::size_t column_ = 0;  // counted only while wrapping
};

}  // namespace tab
