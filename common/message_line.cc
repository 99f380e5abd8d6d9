/*
 * Turns text into one printable line, byte by byte: put_printable() makes a piece of one or four
 * characters, and its callers collect the pieces in a string, an Output or a stack buffer.
 */
#include "common/message_line.h"

#include <cstddef>

namespace tab {

namespace {

// The printable form of one byte into out (room for 4); returns its length.
std::size_t put_printable(unsigned char b, char* out) {
  if (b >= 0x20 && b < 0x7F) {
    out[0] = static_cast<char>(b);
    return 1;
  }
  out[0] = '\\';
  // Three bits a digit, highest first: 0x1B gives 0, 3, 3, written as \033.
  out[1] = static_cast<char>('0' + ((b >> 6) & 7));
  out[2] = static_cast<char>('0' + ((b >> 3) & 7));
  out[3] = static_cast<char>('0' + (b & 7));
  return 4;
}

}  // namespace

std::string printable_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char piece[4];
  for (char c : text) out.append(piece, put_printable(static_cast<unsigned char>(c), piece));
  return out;
}

void write_message_line(Output& out, std::string_view text) {
  char piece[4];
  for (char c : text)
    out.write(std::string_view(piece, put_printable(static_cast<unsigned char>(c), piece)));
  out.put('\n');
  out.flush();
}

void print_message_line(std::FILE* stream, std::string_view text) {
  char buf[256];
  std::size_t used = 0;
  for (char c : text) {
    // At used 252 the buffer is written out first (257 > 256); at 251 a piece of four still leaves
    // the last byte for the line end.
    if (used + 5 > sizeof buf) {  // room for a piece and the line end
      std::fwrite(buf, 1, used, stream);
      used = 0;
    }
    used += put_printable(static_cast<unsigned char>(c), buf + used);
  }
  buf[used++] = '\n';
  std::fwrite(buf, 1, used, stream);
  std::fflush(stream);
}

void print_error(std::FILE* stream, const Error& error) {
  if (error.lines().empty()) return print_message_line(stream, error.what());
  for (const std::string& line : error.lines()) print_message_line(stream, line);
}

}  // namespace tab
