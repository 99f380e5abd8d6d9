/*
 * Pins down the database file format at byte level and the text forms its values take. Many
 * expected results are spelled out as literal bytes, so that a writer and a reader sharing the
 * same mistake can't agree with each other unnoticed. The codec tests lay field definitions from
 * testsupport over a small hand-made record body, store or read through them, and check both the
 * returned value and the bytes left in the body. Reads that don't fit the body and times or dates
 * that don't parse come back as nullopt. Larger input ranges sit in case tables that print the
 * failing case.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "format/bytes.h"
#include "format/field.h"
#include "format/layout.h"
#include "format/value_text.h"
#include "testsupport/db_builder.h"

namespace tab {
namespace {

using testsupport::TestField;

// Takes ints because a value above 127, such as 0xEF, would be a narrowing error in a braced list
// of signed char. Appending one byte at a time also keeps zero bytes, where a string made from a
// plain C literal would end.
std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}

TEST(LittleEndian, WritesLowByteFirstAndReadsBack) {
  std::string out;
  append_u16(out, 0xBEEF);
  append_u24(out, 0x123456);
  append_u32(out, 0xCAFEF00D);
  EXPECT_EQ(out, bytes({0xEF, 0xBE, 0x56, 0x34, 0x12, 0x0D, 0xF0, 0xFE, 0xCA}));
  // The three values lie back to back in 2, 3 and 4 bytes, which puts them at offsets 0, 2 and 5.
  EXPECT_EQ(get_u16(out.data()), 0xBEEF);
  EXPECT_EQ(get_u24(out.data() + 2), 0x123456u);
  EXPECT_EQ(get_u32(out.data() + 5), 0xCAFEF00Du);
  std::string full;
  append_u16(full, 65535);
  EXPECT_EQ(full, bytes({0xFF, 0xFF}));
}

TEST(RecordHeader, RoundTripsAllFields) {
  RecordHeader h{kTypeData, kDeletedFlag | kWrittenStatus, 0x1234, 0xFFFF};
  std::string enc = encode_record_header(h);
  // The two status bits join into one byte, 3; length and number follow it, low byte first.
  EXPECT_EQ(enc, bytes({11, 3, 0x34, 0x12, 0xFF, 0xFF}));
  RecordHeader back = decode_record_header(enc);
  EXPECT_EQ(back.type, 11);
  EXPECT_TRUE(back.deleted());
  EXPECT_EQ(back.length, 0x1234);
  EXPECT_EQ(back.number, 0xFFFF);
  // The stored length counts the 6 header bytes too: 0x1234 is 4660, which leaves a body of 4654
  // bytes.
  EXPECT_EQ(back.body_length(), 0x1234u - 6);
}

TEST(DatabaseHeader, ChecksAndRewritesFields) {
  std::string file = testsupport::DbBuilder('W').bytes();
  DatabaseHeader h = DatabaseHeader::from(file);
  EXPECT_TRUE(h.signature_ok());
  EXPECT_TRUE(h.version_ok());
  EXPECT_EQ(h.kind(), kKindWorldTime);
  EXPECT_EQ(h.own_record().length, 29);
  // The setters change the bytes that view() returns. The count 0x0102 lands in bytes 16 and 17 as
  // 02 01, and the offset in bytes 18 to 21 as C0 B0 A0 00. The new flag is or-ed in so that flags
  // already set survive.
  h.set_index_count(0x0102);
  h.set_index_offset(0x00A0B0C0);
  h.set_flags(h.flags() | kIndexWrittenFlag);
  EXPECT_EQ(h.view().substr(13, 9), bytes({2, 0, 0, 2, 1, 0xC0, 0xB0, 0xA0, 0}));
  // The version bytes reversed are refused.
  file[10] = 1;
  file[11] = 2;
  EXPECT_FALSE(DatabaseHeader::from(file).version_ok());
}

TEST(FieldDef, ReadsEntryAndPadsShortBodies) {
  TestField sample{1, 0x0102, kIndirectFlag, 0x8001, "&Phone number", "extra bytes"};
  FieldDef f = sample.def();
  EXPECT_EQ(f.type(), 1);
  EXPECT_EQ(f.data_offset(), 0x0102);
  EXPECT_TRUE(f.indirect());
  EXPECT_FALSE(f.no_data());
  EXPECT_EQ(f.mask(), 0x8001);
  EXPECT_EQ(f.name(), "&Phone number");

  // A body cut after the data offset reads as if padded with zero bytes.
  FieldDef shorty = FieldDef::from_body(sample.body().substr(0, 4));
  EXPECT_EQ(shorty.data_offset(), 0x0102);
  EXPECT_EQ(shorty.flags(), 0);
  EXPECT_EQ(shorty.name(), "");

  // A name without its zero byte ends at the end of the 28-byte entry.
  std::string body = sample.body().substr(0, 7) + std::string(30, 'x');
  // The name starts at byte 7 of the entry, so 28 - 7 = 21 of the 30 x's belong to it and the
  // remaining 9 are ignored.
  EXPECT_EQ(FieldDef::from_body(body).name(), std::string(21, 'x'));
}

// A slot ends at its data offset plus its width, which depends on the type and sometimes on the
// indirect flag. Text behind a pointer takes 2 bytes, so 10 gives 12; a date takes 3 with or
// without the flag; a type 0 field grows from 1 byte to 2 when indirect. A field marked as having
// no data has no slot, hence no end.
TEST(FieldDef, SlotEndsAndFixedPartSize) {
  struct Case {
    TestField sample;
    std::optional<std::size_t> end;
  } cases[] = {
      {{2, 10, kIndirectFlag, 0, "text", {}}, 12},
      {{8, 10, 0, 0, "date", {}}, 13},
      {{8, 10, kIndirectFlag, 0, "date", {}}, 13},
      {{0, 10, 0, 1, "byte flag", {}}, 11},
      {{0, 10, kIndirectFlag, 1, "byte flag ind", {}}, 12},
      {{9, 10, 0, 1, "choice", {}}, 11},
      {{1, 10, 0, 1, "word flag", {}}, 12},
      {{7, 10, 0, 0, "time", {}}, 12},
      {{2, 10, kNoDataFlag, 0, "nodata", {}}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(slot_end(c.sample.def()), c.end) << c.sample.name;

  EXPECT_EQ(empty_text_offset({}), 0u);
  EXPECT_EQ(empty_text_offset({TestField{2, 40, kNoDataFlag, 0, "x", {}}.def()}), 0u);
  // The result is the furthest slot end, not that of the last field: the text ends at 2, the date
  // at 4 + 3 = 7 and the choice at 3, so 7 wins. With no slots at all, as in the two calls above,
  // it is 0.
  EXPECT_EQ(empty_text_offset({testsupport::text_field("a", 0).def(),
                               testsupport::date_field("b", 4).def(),
                               testsupport::choice_field("c", 2, 1).def()}),
            7u);
}

// Both flags live in the word at offset 0 and are told apart by their masks. One matching bit is
// enough to read a flag as set: 0x8000 meets the mask 0x8001. Storing must touch the bits of its
// own mask alone, so setting g gives 0x8002, and clearing f then leaves g's 0x0002.
TEST(ValueCodec, FlagsShareAWord) {
  FieldDef f = testsupport::flag_field("f", 0, 0x8001).def();
  FieldDef g = testsupport::flag_field("g", 0, 0x0002).def();
  std::string body(3, '\0');
  EXPECT_EQ(read_flag(f, body), false);
  put_u16(body.data(), 0x8000);
  EXPECT_EQ(read_flag(f, body), true);
  EXPECT_EQ(read_flag(g, body), false);
  store_flag(g, body, true);
  EXPECT_EQ(get_u16(body.data()), 0x8002);
  store_flag(f, body, false);
  EXPECT_EQ(get_u16(body.data()), 0x0002);
}

TEST(ValueCodec, ChoicesShareAByte) {
  FieldDef one = testsupport::choice_field("one", 1, 1).def();
  FieldDef two = testsupport::choice_field("two", 1, 2).def();
  std::string body(3, '\0');
  // Storing a choice puts its own number, here 2, into the shared byte at offset 1. The field with
  // number 1 then reads as not chosen, and the bytes on either side stay zero.
  store_choice(two, body);
  EXPECT_EQ(body, bytes({0, 2, 0}));
  EXPECT_EQ(read_choice(one, body), false);
  EXPECT_EQ(read_choice(two, body), true);
}

TEST(ValueCodec, TimesDatesAndNotes) {
  FieldDef t = testsupport::time_field("t", 0).def();
  FieldDef d = testsupport::date_field("d", 2).def();
  FieldDef n = testsupport::note_field("n", 5).def();
  std::string body(8, '\0');
  // A zeroed word is midnight, not a missing time. The missing time has its own value, kNoTime,
  // which is stored as 00 80 and gives an empty text.
  EXPECT_EQ(time_text(*read_word(t, body)), "0000");
  store_word(t, body, kNoTime);
  EXPECT_EQ(body.substr(0, 2), bytes({0x00, 0x80}));
  EXPECT_EQ(time_text(*read_word(t, body)), "");
  // Times are kept as minutes since midnight: 9 * 60 + 5 = 545 reads back as 0905.
  store_word(t, body, 9 * 60 + 5);
  EXPECT_EQ(time_text(*read_word(t, body)), "0905");

  // The three bytes are years since 1900, then month and day counted from zero. So zeros mean 1
  // January 1900, {94, 6, 4} means 5 July 1994, and three 0xFF bytes mean no date.
  EXPECT_EQ(date_text(*read_date(d, body)), "19000101");
  store_date(d, body, {94, 6, 4});
  EXPECT_EQ(date_text(*read_date(d, body)), "19940705");
  store_date(d, body, {0xFF, 0xFF, 0xFF});
  EXPECT_EQ(date_text(*read_date(d, body)), "");

  store_word(n, body, 0x1234);
  EXPECT_EQ(read_word(n, body), 0x1234);
}

TEST(ValueCodec, TextsFollowTheIndirectFlag) {
  FieldDef ind = testsupport::text_field("ind", 0).def();
  FieldDef direct = testsupport::text_field("direct", 4, false).def();
  // The word at offset 0 holds 6, which sends the indirect field past "ab" to "xyz". The direct
  // field has its text in the slot itself, so it starts at 4 and runs on to the zero byte.
  std::string body = bytes({6, 0, 0, 0}) + "ab" + "xyz" + std::string(1, '\0');
  EXPECT_EQ(value_position(ind, body), 6u);
  EXPECT_EQ(read_text(ind, body), "xyz");
  EXPECT_EQ(value_position(direct, body), 4u);
  EXPECT_EQ(read_text(direct, body), "abxyz");
}

TEST(ValueCodec, NothingIsReadOutsideTheBody) {
  FieldDef ind = testsupport::text_field("ind", 0).def();
  // Slot past the end, slot in the last byte, pointer past the end.
  EXPECT_EQ(read_text(ind, ""), std::nullopt);
  EXPECT_EQ(read_text(ind, bytes({5})), std::nullopt);
  EXPECT_EQ(read_text(ind, bytes({9, 0, 0})), std::nullopt);
  // A text without its zero byte ends at the end of the body.
  EXPECT_EQ(read_text(ind, bytes({2, 0}) + "abc"), "abc");
  // In these four reads the slot runs just one byte past the end. The time needs bytes 3 and 4 of
  // a 4-byte body, for example, and the flag needs bytes 2 and 3 of a 3-byte one.
  EXPECT_EQ(read_word(testsupport::time_field("t", 3).def(), bytes({0, 0, 0, 0})), std::nullopt);
  EXPECT_EQ(read_date(testsupport::date_field("d", 1).def(), bytes({0, 0, 0})), std::nullopt);
  EXPECT_EQ(read_flag(testsupport::flag_field("f", 2, 1).def(), bytes({0, 0, 0})), std::nullopt);
  EXPECT_EQ(read_choice(testsupport::choice_field("c", 3, 1).def(), bytes({0, 0, 0})),
            std::nullopt);
}

// Every form a dump writes, the other forms a person writes, and what is
// refused: also every value that only begins like a time or date.
TEST(NumberReading, TimesAndDates) {
  // Without a colon the last two digits are minutes: 930 is 9 * 60 + 30 = 570, and a lone 5 is
  // five past midnight. With a colon the hour may have one digit, but the minutes need two.
  // Leading blanks and a plus sign are accepted, while trailing characters are refused. An empty
  // `minutes` marks a refusal.
  struct Case {
    const char* text;
    std::optional<std::uint16_t> minutes;
  } times[] = {
      {"930", 570},    {"0000", 0},       {"2359", 1439}, {"5", 5},       {"30", 30},
      {" +0930", 570}, {"\t0930", 570},   {"-0", 0},      {"12:30", 750}, {"9:30", 570},
      {"09:05", 545},  {" +23:59", 1439}, {"0:00", 0},    {"2400", {}},   {"1260", {}},
      {"25:00", {}},   {"12:60", {}},     {"9.30", {}},   {"abc", {}},    {"0930x", {}},
      {"0930 ", {}},   {"-5", {}},        {"-0:30", {}},  {"32767", {}},  {"00930", {}},
      {"123:45", {}},  {"12:3", {}},      {"12:345", {}}, {":30", {}},    {"12:", {}},
      {"12::30", {}},  {"", {}},          {" ", {}},      {"+", {}},      {"+-930", {}},
  };
  for (const auto& c : times) EXPECT_EQ(parse_time(c.text), c.minutes) << c.text;

  using Stored = std::array<std::uint8_t, 3>;
  // The day is not checked against the month: 31 February is accepted and stored as {94, 1, 30}.
  // Month 13 and day 0 are refused, as are years outside 1900 to 2099. The dashed form needs both
  // dashes and full two-digit parts.
  struct DateCase {
    const char* text;
    std::optional<Stored> stored;
  } dates[] = {
      {"19940231", Stored{94, 1, 30}},
      {"19000101", Stored{0, 0, 0}},
      {"20991231", Stored{199, 11, 30}},
      {" +19940705", Stored{94, 6, 4}},
      {"1994-07-05", Stored{94, 6, 4}},
      {"2099-12-31", Stored{199, 11, 30}},
      {"18991231", {}},
      {"21000101", {}},
      {"19941301", {}},
      {"19940100", {}},
      {"9999999999", {}},
      {"019940705", {}},
      {"1994070", {}},
      {"19940705x", {}},
      {"19940705 ", {}},
      {"-19940705", {}},
      {"1994-7-05", {}},
      {"1994-07-5", {}},
      {"1994-07", {}},
      {"1994/07/05", {}},
      {"1994-0705", {}},
      {"199407-05", {}},
      {"1994-13-01", {}},
      {"abc", {}},
      {"", {}},
  };
  for (const auto& c : dates) EXPECT_EQ(parse_date(c.text), c.stored) << c.text;
}

TEST(FlagValues, EmptyAndZeroAreClear) {
  EXPECT_FALSE(flag_value_set(""));
  EXPECT_FALSE(flag_value_set("0"));
  // The value is compared as text, not as a number or a word, so "no", "00" and " 0" count as set.
  for (const char* v : {"1", "yes", "no", "00", " 0"}) EXPECT_TRUE(flag_value_set(v)) << v;
}

// Raw mode differs in letting high bytes such as 0x80, 0xE9 and 0xFE through unchanged. 0xFF stays
// escaped even there, and 0x7F is written as it is in both modes. The long form is three octal
// digits: 0xE9 is 233 = 3 * 64 + 5 * 8 + 1, giving \351.
TEST(EscapeTable, WrittenFormOfEveryByteClass) {
  EscapeTable cooked(false), raw(true);
  struct Case {
    int byte;
    const char* cooked;
    const char* raw;
  } cases[] = {
      {'\r', "\\r", "\\r"},     {'\n', "\\n", "\\n"},     {'\\', "\\\\", "\\\\"},
      {'"', "\\\"", "\\\""},    {0x1B, "\\033", "\\033"}, {0x00, "\\000", "\\000"},
      {0xE9, "\\351", "\xE9"},  {0x80, "\\200", "\x80"},  {0xFE, "\\376", "\xFE"},
      {0xFF, "\\377", "\\377"}, {0x7F, "\x7F", "\x7F"},   {'a', "a", "a"},
      {' ', " ", " "},          {',', ",", ","},
  };
  for (const auto& c : cases) {
    auto b = static_cast<std::uint8_t>(c.byte);
    EXPECT_EQ(cooked.piece(b), c.cooked) << c.byte;
    EXPECT_EQ(raw.piece(b), c.raw) << c.byte;
  }
}

// The short escapes by their low four bits, as the escapers that look up
// 16 bytes at once take them: exactly the bytes of two-byte pieces, each
// with its piece and zeros after it.
TEST(EscapeTable, ShortEscapesByTheirLowFourBits) {
  for (bool raw_8bit : {false, true}) {
    const EscapeTable table(raw_8bit);
    EXPECT_EQ(table.raw_8bit(), raw_8bit);
    for (int b = 0; b < 256; ++b) {
      const auto byte = static_cast<std::uint8_t>(b);
      const std::string_view piece = table.piece(byte);
      // A byte has a short escape when the slot picked by its low four bits holds that very byte.
      // An unused slot therefore must not hold a byte that would pick it: a 0 in slot 0 would
      // claim byte 0, whose piece is four bytes long.
      const bool short_escape = table.short_escape_bytes()[b & 15] == static_cast<char>(b);
      ASSERT_EQ(short_escape, piece.size() == 2) << b << " raw " << raw_8bit;
      if (short_escape) {
        EXPECT_EQ(std::string(table.short_escape_pieces()[b & 15].data(), 4),
                  std::string(piece) + std::string(2, '\0'))
            << b;
      }
    }
  }
}

TEST(ReadEscapes, OctalAndHexDigits) {
  // The digits weigh 64, 8 and 1, so 101 is 65, the letter A. A first digit above 3 is refused
  // because the value would not fit a byte: 400 is already 256.
  EXPECT_EQ(octal_escape_byte('1', '0', '1'), 'A');
  EXPECT_EQ(octal_escape_byte('0', '0', '0'), 0);
  EXPECT_EQ(octal_escape_byte('3', '7', '7'), 0xFF);
  for (const char* bad : {"400", "777", "080", "19a", "1\n1", "800"}) {
    EXPECT_EQ(octal_escape_byte(bad[0], bad[1], bad[2]), std::nullopt) << bad;
  }
  EXPECT_EQ(hex_digit_value('4'), 4);
  EXPECT_EQ(hex_digit_value('a'), 10);
  EXPECT_EQ(hex_digit_value('F'), 15);
  EXPECT_EQ(hex_digit_value('g'), std::nullopt);
}

}  // namespace
}  // namespace tab
