#include "format/charset.h"

#include <gtest/gtest.h>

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

TEST(Charset, NamesForMessages) {
  EXPECT_FALSE(Charset::open("NO-SUCH-SET").has_value());
  EXPECT_EQ(byte_name(0x81), "0x81");
  EXPECT_EQ(code_point_name(utf8_code_point("\xE2\x82\xAC")), "U+20AC");
  EXPECT_EQ(code_point_name(utf8_code_point("\xF0\x9F\x98\x80")), "U+1F600");
  EXPECT_EQ(code_point_name(utf8_code_point("A")), "U+0041");
}

}  // namespace
}  // namespace tab
