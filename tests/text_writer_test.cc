#include "dumper/text_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "format/field.h"
#include "testsupport/memory_io.h"

namespace tab {
namespace {

struct Writer {
  explicit Writer(LineWrap wrap, HighBytes high_bytes = HighBytes::kEscaped)
      : writer(out, high_bytes, wrap) {}
  StringOutput out;
  TextWriter writer;
};

TEST(TextWriter, QuotesAndEscapesTexts) {
  Writer w(LineWrap::kNone);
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

// The values of a record as the dumper hands them on: comma-separated,
// nothing for no value, no time or no date.
TEST(TextWriter, ValuesOfARecord) {
  const std::vector<FieldDef> fields(8);
  Writer w(LineWrap::kNone);
  w.writer.start(fields, {});
  w.writer.begin_record();
  w.writer.flag(true);
  w.writer.flag(false);
  w.writer.text("a,b");
  w.writer.no_note();
  w.writer.time(9 * 60 + 5);
  w.writer.time(kNoTime);
  w.writer.date({94, 6, 4});
  w.writer.no_value();
  w.writer.end_record();
  EXPECT_EQ(w.out.text(), "1,0,\"a,b\",\"\",0905,,19940705,\n");
}

// Texts of every length around the size escaped at once, as values between
// others: each is quoted and escaped whole, and the separators stay in place.
TEST(TextWriter, TextValuesOfAnyLength) {
  const std::vector<FieldDef> fields(3);
  for (std::size_t length : {0, 1, 4095, 4096, 4097, 8192, 10000}) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
      text +=
          "ab\"\xE9"
          "cdefgh\n"[i % 11];
    Writer w(LineWrap::kNone);
    w.writer.start(fields, {});
    w.writer.begin_record();
    w.writer.flag(true);
    w.writer.text(text);
    w.writer.text(text);
    w.writer.end_record();
    const std::string quoted = quoted_text(text, HighBytes::kEscaped);
    EXPECT_EQ(w.out.text(), "1," + quoted + "," + quoted + "\n") << "length " << length;
  }
}

// The only value of a line, written as nothing, would leave a blank line,
// which a load skips: it is the empty value "" instead, wrapped or not.
TEST(TextWriter, LoneValueWrittenAsNothingIsTheEmptyValue) {
  const std::vector<FieldDef> fields(1);
  for (LineWrap wrap : {LineWrap::kNone, LineWrap::kWrapped}) {
    Writer w(wrap);
    w.writer.start(fields, {});
    const auto line = [&w](auto value) {
      w.writer.begin_record();
      value(w.writer);
      w.writer.end_record();
    };
    line([](TextWriter& t) { t.time(kNoTime); });
    line([](TextWriter& t) { t.date({kNoDateByte, kNoDateByte, kNoDateByte}); });
    line([](TextWriter& t) { t.no_value(); });
    line([](TextWriter& t) { t.time(0); });
    EXPECT_EQ(w.out.text(), "\"\"\n\"\"\n\"\"\n0000\n");
  }
}

// A missing note is one piece: a wrapped line breaks after it, not between
// its quotes as it may inside an empty text.
TEST(TextWriter, MissingNoteStaysWholeWhenWrapping) {
  const std::vector<FieldDef> fields(2);
  const std::string first(67, 'x');  // quoted and with its comma: column 70
  Writer note(LineWrap::kWrapped), text(LineWrap::kWrapped);
  for (Writer* w : {&note, &text}) {
    w->writer.start(fields, {});
    w->writer.begin_record();
    w->writer.text(first);
  }
  note.writer.no_note();
  text.writer.text("");
  EXPECT_EQ(note.out.text(), "\"" + first + "\",\"\"\\\n");
  EXPECT_EQ(text.out.text(), "\"" + first + "\",\"\\\n\"");
}

TEST(TextWriter, RawEightBitKeepsHighBytesButNot0xFF) {
  Writer w(LineWrap::kNone, HighBytes::kRaw);
  w.writer.emit_quoted("\xE9\x80\xFE\xFF");
  EXPECT_EQ(w.out.text(), "\"\xE9\x80\xFE\\377\"");
}

TEST(TextWriter, WithoutWrappingLongTextsStayOnOneLine) {
  Writer w(LineWrap::kNone);
  w.writer.emit_quoted(std::string(200, 'x'));
  EXPECT_EQ(w.out.text(), "\"" + std::string(200, 'x') + "\"");
}

TEST(TextWriter, WrapsLongTextsAfterSeventyOneCharacters) {
  Writer w(LineWrap::kWrapped);
  w.writer.emit_quoted(std::string(200, 'x'));
  w.writer.end_line();
  std::string expected = "\"" + std::string(70, 'x') + "\\\n" + std::string(71, 'x') + "\\\n" +
                         std::string(59, 'x') + "\"\n";
  EXPECT_EQ(w.out.text(), expected);
}

TEST(TextWriter, NeverSplitsAnEscape) {
  Writer w(LineWrap::kWrapped);
  w.writer.emit(std::string(69, 'a'));  // column 69
  w.writer.emit_quoted(
      "\x01"
      "b");  // quote to 70, escape to 74
  EXPECT_EQ(w.out.text(), std::string(69, 'a') + "\"\\001\\\nb\"");
  EXPECT_EQ(w.writer.column(), 2u);
}

TEST(TextWriter, BreakablePiecesSplitAtTheWrapWidth) {
  Writer w(LineWrap::kWrapped);
  w.writer.emit(std::string(68, 'a'));
  w.writer.emit("19940705", Piece::kBreakable);
  EXPECT_EQ(w.out.text(), std::string(68, 'a') + "19\\\n940705");
  EXPECT_EQ(w.writer.column(), 6u);

  Writer exact(LineWrap::kWrapped);
  exact.writer.emit(std::string(62, 'a'));
  exact.writer.emit("19940705", Piece::kBreakable);  // ends at column 70: no break
  EXPECT_EQ(exact.out.text(), std::string(62, 'a') + "19940705");

  Writer longer(LineWrap::kWrapped);
  longer.writer.emit(std::string(150, '9'), Piece::kBreakable);
  EXPECT_EQ(longer.out.text(),
            std::string(70, '9') + "\\\n" + std::string(70, '9') + "\\\n" + std::string(10, '9'));
}

TEST(TextWriter, EndLineResetsTheColumn) {
  Writer w(LineWrap::kWrapped);
  w.writer.emit(std::string(60, 'a'));
  w.writer.end_line();
  w.writer.emit(std::string(60, 'b'));
  EXPECT_EQ(w.out.text(), std::string(60, 'a') + "\n" + std::string(60, 'b'));
}

// Wrapping as a walk over the pieces of a line: a whole piece is written
// and ends the line when it takes the column past 70; a breakable one is
// split at column 70.
std::string wrapped_pieces(const std::vector<std::pair<std::string, Piece>>& pieces) {
  std::string out;
  std::size_t column = 0;
  for (const auto& [text, piece] : pieces) {
    std::string_view rest = text;
    if (piece == Piece::kBreakable) {
      while (rest.size() + column > 70) {
        out.append(rest.substr(0, 70 - column));
        out += "\\\n";
        rest.remove_prefix(70 - column);
        column = 0;
      }
    }
    out.append(rest);
    column += rest.size();
    if (piece == Piece::kWhole && column > 70) {
      out += "\\\n";
      column = 0;
    }
  }
  return out;
}

// The values of a wrapped line from every column the line's first text
// leaves: each value and separator breaks where its pieces do.
TEST(TextWriter, WrappedValuesBreakWhereTheirPiecesDo) {
  const std::vector<FieldDef> fields(9);
  const EscapeTable escapes(false);
  const std::string note = "caf\xE9 \"x\"\n";
  for (std::size_t lead = 0; lead < 150; ++lead) {
    const std::string first(lead, 'a');
    Writer w(LineWrap::kWrapped);
    w.writer.start(fields, {});
    w.writer.begin_record();
    w.writer.text(first);
    w.writer.flag(true);
    w.writer.time(9 * 60 + 5);
    w.writer.date({94, 6, 4});
    w.writer.no_value();
    w.writer.no_note();
    w.writer.text(note);
    w.writer.flag(false);
    w.writer.date({94, 6, 4});
    w.writer.end_record();

    std::vector<std::pair<std::string, Piece>> pieces;
    const auto whole = [&](std::string text) {
      pieces.emplace_back(std::move(text), Piece::kWhole);
    };
    const auto quoted = [&](const std::string& text) {
      whole("\"");
      for (char c : text) whole(std::string(escapes.piece(static_cast<std::uint8_t>(c))));
      whole("\"");
    };
    quoted(first);
    whole(",");
    whole("1");
    whole(",");
    pieces.emplace_back("0905", Piece::kBreakable);
    whole(",");
    pieces.emplace_back("19940705", Piece::kBreakable);
    whole(",");
    whole(",");
    whole("\"\"");
    whole(",");
    quoted(note);
    whole(",");
    whole("0");
    whole(",");
    pieces.emplace_back("19940705", Piece::kBreakable);
    EXPECT_EQ(w.out.text(), wrapped_pieces(pieces) + "\n") << "lead " << lead;
  }
}

// emit_quoted writes runs of plain bytes at once; the result must be what
// writing every byte as a piece of its own gives, for every byte value at
// every place in a block, from every column, wrapped or not.
TEST(TextWriter, QuotedTextIsWrittenAsOnePiecePerByte) {
  auto piece_by_piece = [](std::string_view text, HighBytes high_bytes, LineWrap wrap,
                           std::size_t lead) {
    StringOutput out;
    TextWriter writer(out, high_bytes, wrap);
    EscapeTable escapes(high_bytes == HighBytes::kRaw);
    writer.emit(std::string(lead, 'x'));
    writer.emit("\"");
    for (char c : text) writer.emit(escapes.piece(static_cast<std::uint8_t>(c)));
    writer.emit("\"");
    return out.text();
  };
  auto quoted = [](std::string_view text, HighBytes high_bytes, LineWrap wrap, std::size_t lead) {
    StringOutput out;
    TextWriter writer(out, high_bytes, wrap);
    writer.emit(std::string(lead, 'x'));
    writer.emit_quoted(text);
    return out.text();
  };
  for (HighBytes raw : {HighBytes::kEscaped, HighBytes::kRaw}) {
    for (LineWrap wrap : {LineWrap::kNone, LineWrap::kWrapped}) {
      for (std::size_t lead : {0, 1, 37, 69, 70}) {
        for (std::size_t at : {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 40}) {
          for (int b = 0; b < 256; ++b) {
            std::string text(41, 'a');
            text[at] = static_cast<char>(b);
            ASSERT_EQ(quoted(text, raw, wrap, lead), piece_by_piece(text, raw, wrap, lead))
                << "raw " << (raw == HighBytes::kRaw) << " wrap " << (wrap == LineWrap::kWrapped)
                << " column " << lead << " byte " << b << " at " << at;
          }
        }
        std::string mixed;
        for (int i = 0; i < 600; ++i) mixed += i % 53 == 0 ? '\n' : i % 97 == 0 ? '\xE9' : 'm';
        EXPECT_EQ(quoted(mixed, raw, wrap, lead), piece_by_piece(mixed, raw, wrap, lead));
        // Runs of backslashes of every length among digits, letters and
        // quotes: the wrapped line must not end inside any escape.
        std::string backslashes;
        for (int i = 0; i < 900; ++i) backslashes += "\\\\\\1n\"\xE9\\7a\\"[i * 7 % 11];
        EXPECT_EQ(quoted(backslashes, raw, wrap, lead),
                  piece_by_piece(backslashes, raw, wrap, lead));
      }
    }
  }
}

}  // namespace
}  // namespace tab
