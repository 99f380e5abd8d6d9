#include "dumper/text_writer.h"

namespace tab {

namespace {
constexpr std::string_view kContinuation = "\\\n";
}

void TextWriter::emit(std::string_view text, bool breakable) {
  if (!wrap_) {
    out_.write(text);
    return;
  }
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

void TextWriter::end_line() {
  out_.put('\n');
  column_ = 0;
}

void TextWriter::emit_quoted(std::string_view text) {
  const std::string_view quote(&kQuote, 1);
  if (wrap_) {
    emit(quote);
    for (char c : text) emit(escapes_.piece(static_cast<std::uint8_t>(c)));
    emit(quote);
    return;
  }
  // Without wrapping, runs of plain bytes go out in one piece.
  out_.put(kQuote);
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<std::uint8_t>(text[i]);
    if (escapes_.plain(b)) continue;
    if (i > run) out_.write(text.substr(run, i - run));
    out_.write(escapes_.piece(b));
    run = i + 1;
  }
  if (text.size() > run) out_.write(text.substr(run));
  out_.put(kQuote);
}

}  // namespace tab
