#include "format/charset.h"

#include <gtest/gtest.h>

#include <random>

namespace tab {
namespace {

Charset open(std::string_view name) {
  std::optional<Charset> c = Charset::open(name);
  if (!c) throw std::runtime_error("iconv knows no " + std::string(name));
  return std::move(*c);
}

TEST(Charset, DefaultSetMapsEveryByteToOneCharacterAndBack) {
  Charset latin1 = open(kDefaultCharset);
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string utf8;
  ASSERT_EQ(latin1.to_utf8(all, utf8), std::nullopt);
  EXPECT_EQ(utf8.size(), 127u + 2 * 128u);
  EXPECT_EQ(valid_utf8_prefix(utf8), utf8.size());
  std::string back;
  ASSERT_FALSE(latin1.from_utf8(utf8, back).has_value());
  EXPECT_EQ(back, all);
}

TEST(Charset, ConvertsTheBytesOfNamedSets) {
  struct Case {
    const char* set;
    std::string bytes;
    std::string utf8;
  };
  const Case cases[] = {
      {"CP850", "caf\x82 \x9C", "caf\xC3\xA9 \xC2\xA3"},
      {"CP437",
       "\x81"
       "ber",
       "\xC3\xBC"
       "ber"},
      {"CP1252", "\x80 5", "\xE2\x82\xAC 5"},
      {"ISO-8859-15", "\xA4", "\xE2\x82\xAC"},
      {"ISO-8859-1", "plain ASCII, nothing to do", "plain ASCII, nothing to do"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    Charset set = open(c.set);
    std::string utf8, bytes;
    EXPECT_EQ(set.to_utf8(c.bytes, utf8), std::nullopt);
    EXPECT_EQ(utf8, c.utf8);
    EXPECT_FALSE(set.from_utf8(c.utf8, bytes).has_value());
    EXPECT_EQ(bytes, c.bytes);
  }
}

TEST(Charset, ReportsWhatCannotBeConverted) {
  Charset cp1252 = open("CP1252");
  std::string out;
  EXPECT_EQ(cp1252.to_utf8("ab\x81z", out), std::optional<std::size_t>(2));

  struct Case {
    const char* set;
    std::string utf8;
    bool invalid_utf8;
    std::size_t position;
  };
  const Case cases[] = {
      {"ISO-8859-1", "5 \xE2\x82\xAC", false, 2},   // the euro sign
      {"CP850", "x\xE2\x82\xAC", false, 1},         // also not in CP850
      {"ISO-8859-1", "caf\xC3", true, 3},           // cut short
      {"ISO-8859-1", "a\xFF", true, 1},             // no UTF-8 byte
      {"ISO-8859-1", "\xC0\x80", true, 0},          // overlong
      {"ISO-8859-1", "ab\xED\xA0\x80", true, 2},    // a surrogate
      {"ISO-8859-1", "\xF4\x90\x80\x80", true, 0},  // above U+10FFFF
      {"ISO-8859-1", "\xC3\xA9\x80", true, 2},      // a lone continuation
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    Charset set = open(c.set);
    out.clear();
    auto f = set.from_utf8(c.utf8, out);
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->invalid_utf8, c.invalid_utf8);
    EXPECT_EQ(f->position, c.position);
  }
}

// Sets of one byte per character convert by a table of their bytes; texts
// of every kind convert by it exactly as by iconv: the same bytes, the
// same failure at the same position, the same part written before it.
TEST(Charset, TableConvertsAsIconvDoes) {
  struct Set {
    const char* name;
    bool by_table;
  };
  const Set sets[] = {{"ISO-8859-1", true}, {"CP1252", true},     {"CP850", true},
                      {"ISO-8859-7", true}, {"KOI8-R", true},     {"CP437", true},
                      {"UTF-8", false},     {"SHIFT_JIS", false}, {"UTF-16LE", false}};
  std::mt19937 random(14);
  const std::vector<std::string> utf8_pieces = {
      "a",           "plain words ", "\xC3\xA9",     "\xC2\xA3",         "\xE2\x82\xAC",
      "\xCE\xB1",    "\xD0\x96",     "\xE2\x94\x80", "\xF0\x9F\x98\x80", "\xC3",
      "\xFF",        "\xED\xA0\x80", "\xC2\xB5",     "\xCE\xBC",         std::string(1, '\0'),
      "\xC3\xA9\x80"};
  for (const Set& set : sets) {
    SCOPED_TRACE(set.name);
    Charset by_table = open(set.name);
    Charset by_iconv = open(set.name);
    EXPECT_EQ(by_table.converts_by_table(), set.by_table);
    std::string every_byte;
    for (int b = 0; b < 256; ++b) every_byte.push_back(static_cast<char>(b));
    std::vector<std::string> texts = {every_byte, every_byte.substr(0x80), ""};
    for (int b = 0x80; b < 256; ++b) texts.push_back("ab" + std::string(1, static_cast<char>(b)));
    // An 8-bit byte at every place around the steps of the ASCII scan.
    for (std::size_t length = 1; length <= 40; ++length) {
      for (std::size_t at = 0; at < length; ++at) {
        std::string text(length, 'a');
        text[at] = static_cast<char>(0x80 + (at * 7 + length) % 128);
        texts.push_back(text);
      }
    }
    for (const std::string& text : texts) {
      std::string fast = "x", slow = "x";
      EXPECT_EQ(by_table.to_utf8(text, fast), by_iconv.to_utf8_by_iconv(text, slow));
      EXPECT_EQ(fast, slow);
    }
    for (int round = 0; round < 500; ++round) {
      std::string utf8;
      for (int i = random() % 12; i > 0; --i) utf8 += utf8_pieces[random() % utf8_pieces.size()];
      std::string fast = "x", slow = "x";
      auto f = by_table.from_utf8(utf8, fast);
      auto s = by_iconv.from_utf8_by_iconv(utf8, slow);
      ASSERT_EQ(f.has_value(), s.has_value()) << utf8;
      if (f) {
        EXPECT_EQ(f->invalid_utf8, s->invalid_utf8) << utf8;
        EXPECT_EQ(f->position, s->position) << utf8;
      }
      EXPECT_EQ(fast, slow) << utf8;
    }
  }
}

TEST(Charset, NamesForMessages) {
  EXPECT_FALSE(Charset::open("NO-SUCH-SET").has_value());
  EXPECT_EQ(byte_name(0x81), "0x81");
  EXPECT_EQ(code_point_name(utf8_code_point("\xE2\x82\xAC")), "U+20AC");
  EXPECT_EQ(code_point_name(utf8_code_point("\xF0\x9F\x98\x80")), "U+1F600");
  EXPECT_EQ(code_point_name(utf8_code_point("A")), "U+0041");
}

}  // namespace
}  // namespace tab
