#include "common/message_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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

// The line is built in a fixed buffer: pieces of one and four characters
// must cross its end at every place.
TEST(MessageLine, PrintedLineIsThePrintableTextAndALineEnd) {
  for (std::size_t plain = 0; plain < 8; ++plain) {
    std::string text(plain, 'p');
    for (int i = 0; i < 200; ++i) text += i % 3 ? "\x01" : "x";
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    print_message_line(f, text);
    std::rewind(f);
    std::string written;
    for (int c; (c = std::fgetc(f)) != EOF;) written.push_back(static_cast<char>(c));
    std::fclose(f);
    EXPECT_EQ(written, printable_text(text) + "\n") << plain;
  }
}

}  // namespace
}  // namespace tab
