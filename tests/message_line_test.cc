#include "common/message_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "format/error.h"

namespace tab {
namespace {

TEST(MessageLine, EveryByteThatIsNotPrintableAsciiIsAnOctalEscape) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain text, with \\ and 'quotes' ~", "plain text, with \\ and 'quotes' ~"},
      {std::string("a\0b", 3), "a\\000b"},
      {"line\nend\r", "line\\012end\\015"},
      {"\x1b[31mRED\x7f", "\\033[31mRED\\177"},
      {"caf\xc3\xa9 \x9b\xff", "caf\\303\\251 \\233\\377"},
      {"", ""},
  };
  for (const auto& [text, printable] : cases) EXPECT_EQ(printable_text(text), printable) << text;
}

// What `print` writes to a file.
template <typename Print>
std::string printed(Print&& print) {
  std::FILE* f = std::tmpfile();
  if (f == nullptr) return "no temporary file";
  print(f);
  std::rewind(f);
  std::string written;
  for (int c; (c = std::fgetc(f)) != EOF;) written.push_back(static_cast<char>(c));
  std::fclose(f);
  return written;
}

// The line is built in a fixed buffer: pieces of one and four characters
// must cross its end at every place.
TEST(MessageLine, PrintedLineIsThePrintableTextAndALineEnd) {
  for (std::size_t plain = 0; plain < 8; ++plain) {
    std::string text(plain, 'p');
    for (int i = 0; i < 200; ++i) text += i % 3 ? "\x01" : "x";
    EXPECT_EQ(printed([&](std::FILE* f) { print_message_line(f, text); }),
              printable_text(text) + "\n")
        << plain;
  }
}

// Only a message made of lines is printed as several; a line end taken
// into a line from a name stays a byte of it.
TEST(MessageLine, ErrorIsPrintedAsTheLinesItIsMadeOf) {
  const Error one("can't open: a\nb");
  EXPECT_EQ(printed([&](std::FILE* f) { print_error(f, one); }), "can't open: a\\012b\n");
  const Error lines(std::vector<std::string>{"bad: 'a\nb\x1b'", "usage: x", "Try it."});
  EXPECT_EQ(lines.what(), std::string("bad: 'a\nb\x1b'\nusage: x\nTry it."));
  EXPECT_EQ(printed([&](std::FILE* f) { print_error(f, lines); }),
            "bad: 'a\\012b\\033'\nusage: x\nTry it.\n");
}

}  // namespace
}  // namespace tab
