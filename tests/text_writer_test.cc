#include "dumper/text_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "dumper/output.h"

namespace tab {
namespace {

struct Writer {
  explicit Writer(bool wrap, bool raw = false) : writer(out, raw, wrap) {}
  StringOutput out;
  TextWriter writer;
};

TEST(TextWriter, QuotesAndEscapesTexts) {
  Writer w(false);
  w.writer.emit_quoted(
      std::string("a\"b\\c\r\n\x1B\xE9\xFF\x7F"
                  "d",
                  12));
  w.writer.emit(",");
  w.writer.emit_quoted("");
  w.writer.end_line();
  EXPECT_EQ(w.out.text(),
            "\"a\\\"b\\\\c\\r\\n\\033\\351\\377\x7F"
            "d\",\"\"\n");
}

TEST(TextWriter, RawEightBitKeepsHighBytesButNot0xFF) {
  Writer w(false, true);
  w.writer.emit_quoted("\xE9\x80\xFE\xFF");
  EXPECT_EQ(w.out.text(), "\"\xE9\x80\xFE\\377\"");
}

TEST(TextWriter, WithoutWrappingLongTextsStayOnOneLine) {
  Writer w(false);
  w.writer.emit_quoted(std::string(200, 'x'));
  EXPECT_EQ(w.out.text(), "\"" + std::string(200, 'x') + "\"");
}

TEST(TextWriter, WrapsLongTextsAfterSeventyOneCharacters) {
  Writer w(true);
  w.writer.emit_quoted(std::string(200, 'x'));
  w.writer.end_line();
  std::string expected = "\"" + std::string(70, 'x') + "\\\n" + std::string(71, 'x') + "\\\n" +
                         std::string(59, 'x') + "\"\n";
  EXPECT_EQ(w.out.text(), expected);
}

TEST(TextWriter, NeverSplitsAnEscape) {
  Writer w(true);
  w.writer.emit(std::string(69, 'a'));  // column 69
  w.writer.emit_quoted(
      "\x01"
      "b");  // quote to 70, escape to 74
  EXPECT_EQ(w.out.text(), std::string(69, 'a') + "\"\\001\\\nb\"");
  EXPECT_EQ(w.writer.column(), 2u);
}

TEST(TextWriter, BreakablePiecesSplitAtTheWrapWidth) {
  Writer w(true);
  w.writer.emit(std::string(68, 'a'));
  w.writer.emit("19940705", true);
  EXPECT_EQ(w.out.text(), std::string(68, 'a') + "19\\\n940705");
  EXPECT_EQ(w.writer.column(), 6u);

  Writer exact(true);
  exact.writer.emit(std::string(62, 'a'));
  exact.writer.emit("19940705", true);  // ends at column 70: no break
  EXPECT_EQ(exact.out.text(), std::string(62, 'a') + "19940705");

  Writer longer(true);
  longer.writer.emit(std::string(150, '9'), true);
  EXPECT_EQ(longer.out.text(),
            std::string(70, '9') + "\\\n" + std::string(70, '9') + "\\\n" + std::string(10, '9'));
}

TEST(TextWriter, EndLineResetsTheColumn) {
  Writer w(true);
  w.writer.emit(std::string(60, 'a'));
  w.writer.end_line();
  w.writer.emit(std::string(60, 'b'));
  EXPECT_EQ(w.out.text(), std::string(60, 'a') + "\n" + std::string(60, 'b'));
}

}  // namespace
}  // namespace tab
