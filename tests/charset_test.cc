#include "format/charset.h"

#include <gtest/gtest.h>

#include <random>

namespace tab {

void PrintTo(const ConversionFailure& f, std::ostream* os) {
  *os << "{reason " << static_cast<int>(f.reason) << ", position " << f.position << ", length "
      << f.length << "}";
}

namespace {

using Reason = ConversionFailure::Reason;

Charset open(std::string_view name) {
  std::optional<Charset> c = Charset::open(name);
  if (!c) throw std::runtime_error("no set " + std::string(name));
  return std::move(*c);
}

TEST(Charset, TakesOnlySetsOfOneBytePerAsciiCharacter) {
  struct Case {
    const char* set;
    std::optional<CharsetRefusal> refusal;
  };
  const auto refused = CharsetRefusal::kNotOneBytePerAsciiCharacter;
  const Case cases[] = {
      {"ISO-8859-1", std::nullopt},
      {"CP1252", std::nullopt},
      {"CP437", std::nullopt},
      {"KOI8-R", std::nullopt},
      {"UTF-8", std::nullopt},
      {"CP1258", std::nullopt},  // taken; its texts are checked one by one
      {"UTF-16", refused},       // two or four bytes a character
      {"UTF-16LE", refused},
      {"UTF-32", refused},
      {"UCS-2", refused},
      {"ISO-2022-JP", refused},  // ESC begins a shift sequence
      {"ISO-2022-JP-2", refused},
      {"ISO-2022-JP-3", refused},
      {"ISO-2022-KR", refused},  // writes a shift sequence first
      {"UTF-7", refused},        // '+' begins a shift
      {"IBM037", refused},       // EBCDIC
      {"TCVN", refused},         // letters at 0x01 to 0x17
      {"SHIFT_JIS", refused},    // 0x5C is the yen sign
      {"NO-SUCH-SET", CharsetRefusal::kUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    EXPECT_EQ(Charset::refusal(c.set), c.refusal);
    EXPECT_EQ(Charset::open(c.set).has_value(), !c.refusal);
  }
  EXPECT_EQ(charset_refusal_text(CharsetRefusal::kUnknown, "NO-SUCH-SET"),
            "unknown character set 'NO-SUCH-SET'");
  EXPECT_EQ(charset_refusal_text(refused, "UTF-16"),
            "character set 'UTF-16' is not one byte per ASCII character");
}

TEST(Charset, DefaultSetMapsEveryByteToOneCharacterAndBack) {
  Charset latin1 = open(kDefaultCharset);
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string utf8;
  ASSERT_FALSE(latin1.to_utf8(all, utf8).has_value());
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
    EXPECT_FALSE(set.to_utf8(c.bytes, utf8).has_value());
    EXPECT_EQ(utf8, c.utf8);
    EXPECT_FALSE(set.from_utf8(c.utf8, bytes).has_value());
    EXPECT_EQ(bytes, c.bytes);
  }
}

TEST(Charset, ReportsWhatCannotBeConverted) {
  Charset cp1252 = open("CP1252");
  std::string out;
  EXPECT_EQ(cp1252.to_utf8("ab\x81z", out), (ConversionFailure{Reason::kNotInSet, 2}));

  struct Case {
    const char* set;
    std::string utf8;
    Reason reason;
    std::size_t position;
  };
  const Case cases[] = {
      {"ISO-8859-1", "5 \xE2\x82\xAC", Reason::kNotInSet, 2},       // the euro sign
      {"CP850", "x\xE2\x82\xAC", Reason::kNotInSet, 1},             // also not in CP850
      {"ISO-8859-1", "caf\xC3", Reason::kInvalidUtf8, 3},           // cut short
      {"ISO-8859-1", "a\xFF", Reason::kInvalidUtf8, 1},             // no UTF-8 byte
      {"ISO-8859-1", "\xC0\x80", Reason::kInvalidUtf8, 0},          // overlong
      {"ISO-8859-1", "ab\xED\xA0\x80", Reason::kInvalidUtf8, 2},    // a surrogate
      {"ISO-8859-1", "\xF4\x90\x80\x80", Reason::kInvalidUtf8, 0},  // above U+10FFFF
      {"ISO-8859-1", "\xC3\xA9\x80", Reason::kInvalidUtf8, 2},      // a lone continuation
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    Charset set = open(c.set);
    out.clear();
    EXPECT_EQ(set.from_utf8(c.utf8, out), (ConversionFailure{c.reason, c.position}));
  }
}

// A text whose conversion does not convert back to it is refused, naming
// the shortest part that alone does not; the whole conversion is kept.
TEST(Charset, RefusesWhatDoesNotConvertBack) {
  struct Case {
    const char* set;
    bool to_utf8;  // else from UTF-8
    std::string in;
    std::optional<ConversionFailure> failure;
    std::string converted;
    std::string message;
  };
  const Case cases[] = {
      // CP1258 composes a letter and a combining mark into one character.
      {"CP1258", true, "xA\xCCy", ConversionFailure{Reason::kNotRestored, 1, 2}, "x\xC3\x80y",
       "bytes 0x41 0xCC do not convert back to themselves in CP1258"},
      {"CP1258", true, "\xC0 A \xCC", std::nullopt, "\xC3\x80 A \xCC\x80", ""},
      // ... and writes a combining mark after its letter as two bytes.
      {"CP1258", false, "\xC3\x80 A\xCC\x80", ConversionFailure{Reason::kNotRestored, 3, 3},
       "\xC0 A\xCC", "characters U+0041 U+0300 do not convert back to themselves in CP1258"},
      {"CP1258", false, "\xCD\x80", ConversionFailure{Reason::kNotRestored, 0, 2}, "\xCC",
       "character U+0340 does not convert back to itself in CP1258"},
      {"CP1258", false, "\xC3\x80", std::nullopt, "\xC0", ""},
      // EUC-JP writes the yen sign as a backslash.
      {"EUC-JP", false, "x\xC2\xA5", ConversionFailure{Reason::kNotRestored, 1, 2}, "x\\",
       "character U+00A5 does not convert back to itself in EUC-JP"},
      // Transliterated where the table has no byte: checked like any set.
      {"ISO-8859-1//TRANSLIT", false, "5 \xE2\x82\xAC",
       ConversionFailure{Reason::kNotRestored, 2, 3}, "5 EUR",
       "character U+20AC does not convert back to itself in ISO-8859-1//TRANSLIT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    Charset set = open(c.set);
    std::string out = "x";
    const auto f = c.to_utf8 ? set.to_utf8(c.in, out) : set.from_utf8(c.in, out);
    EXPECT_EQ(f, c.failure);
    EXPECT_EQ(out, "x" + c.converted);
    if (f) {
      EXPECT_EQ(set.not_restored_text(std::string_view(c.in).substr(f->position, f->length),
                                      c.to_utf8 ? PartForm::kBytes : PartForm::kCharacters, ""),
                c.message);
    }
  }
}

// Every pair of bytes of CP1258 converts to UTF-8 and back to itself, or is
// refused naming both bytes: the pairs of a letter and a combining mark
// that iconv composes into a character of one byte.
TEST(Charset, EveryPairOfBytesConvertsBackOrIsRefused) {
  Charset cp1258 = open("CP1258");
  int refused = 0;
  for (int a = 1; a < 256; ++a) {
    for (int b = 1; b < 256; ++b) {
      const std::string pair = {static_cast<char>(a), static_cast<char>(b)};
      std::string utf8, back;
      const auto f = cp1258.to_utf8(pair, utf8);
      if (f && f->reason == Reason::kNotInSet) continue;
      if (f) {
        EXPECT_EQ(*f, (ConversionFailure{Reason::kNotRestored, 0, 2})) << a << " " << b;
        ++refused;
        continue;
      }
      EXPECT_FALSE(cp1258.from_utf8(utf8, back).has_value());
      EXPECT_EQ(back, pair);
    }
  }
  EXPECT_EQ(refused, 18);
}

// Sets of one byte per character convert by a table of their bytes; texts
// of every kind convert by it exactly as by iconv: the same bytes, the
// same failure at the same position, the same part written before it.
TEST(Charset, TableConvertsAsIconvDoes) {
  struct Set {
    const char* name;
    bool by_table;
  };
  const Set sets[] = {{"ISO-8859-1", true}, {"CP1252", true}, {"CP850", true}, {"ISO-8859-7", true},
                      {"KOI8-R", true},     {"CP437", true},  {"UTF-8", false}};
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
      const auto failure = by_table.from_utf8(utf8, fast);
      EXPECT_EQ(failure, by_iconv.from_utf8_by_iconv(utf8, slow)) << utf8;
      EXPECT_EQ(fast, slow) << utf8;
      // The loader's texts: what from_utf8 converts, but for zero bytes.
      std::string text = "x";
      const bool no_zero = utf8.find('\0') == std::string::npos;
      EXPECT_EQ(by_table.from_utf8_text(utf8, text), set.by_table && no_zero && !failure) << utf8;
      if (!failure && no_zero && set.by_table) {
        EXPECT_EQ(text, fast);
      }
    }
  }
}

// Each fast run converter stops where the bytewise one stops, having
// written the same bytes, with a doubled byte and without: at each kind
// of stop, at every place of texts up to three blocks long and more, and
// in random texts, dense with stops, from every offset.
TEST(Charset, FastRunConvertersAgreeWithTheBytewiseOne) {
  // A byte for every character below U+0800 but U+00E9, U+0100 and U+0400.
  std::vector<std::int16_t> low_byte(0x800);
  for (int cp = 0; cp < 0x800; ++cp) low_byte[cp] = static_cast<std::int16_t>(cp % 0x80 + 0x80);
  for (int cp = 0; cp < 0x80; ++cp) low_byte[cp] = static_cast<std::int16_t>(cp);
  low_byte[0xE9] = low_byte[0x100] = low_byte[0x400] = -1;
  std::vector<std::uint8_t> byte_80_to_ff(0x80);
  for (int cp = 0x80; cp < 0x100; ++cp) {
    byte_80_to_ff[cp - 0x80] = static_cast<std::uint8_t>(std::max<int>(low_byte[cp], 0));
  }
  const std::vector<std::string> stops = {std::string(1, '\0'),
                                          "\xC3\xA9",
                                          "\xC3\xA8",
                                          "\xC4\x80",
                                          "\xD0\x80",
                                          "\xDF\xBF",
                                          "\xC2\x80",
                                          "\xC1\xBF",
                                          "\xC3",
                                          "\xC3"
                                          "a",
                                          "\xE2\x82\xAC",
                                          "\x80",
                                          "\xFF",
                                          "\"",
                                          "\"\"",
                                          "\"\"\"\"",
                                          "\xC2\xA0\xC3\xBF"};
  const auto convert = [&](Utf8RunConverter converter, std::string_view utf8, std::size_t from,
                           char doubled) {
    std::string out(utf8.size() + kUtf8RunSlack, '-');
    const Utf8RunTable table{low_byte.data(), byte_80_to_ff.data(), doubled};
    const Utf8RunPosition at = converter(utf8, table, out.data(), {from, 0});
    out.resize(at.out);
    return std::pair(at, out);
  };
  std::vector<std::string> texts;
  for (std::size_t length = 0; length <= 140; ++length) {
    for (std::size_t at = 0; at <= length; at += 1 + at / 20) {
      for (const std::string& stop : stops) {
        texts.push_back(std::string(at, 'a') + stop + std::string(length - at, 'b'));
        texts.push_back(std::string(at, 'a') + "\xC3\xA8" + stop + std::string(length - at, 'b'));
      }
    }
  }
  std::mt19937 random(5);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    for (int i = random() % 60; i > 0; --i) {
      text += random() % 2 == 0 ? stops[random() % stops.size()] : std::string(random() % 20, 'q');
    }
    texts.push_back(text);
  }
  for (const NamedUtf8RunConverter& converter : fast_utf8_run_converters()) {
    SCOPED_TRACE(converter.name);
    for (const std::string& text : texts) {
      for (char doubled : {'\0', '"'}) {
        for (std::size_t from = 0; from <= text.size() && from < 5; ++from) {
          ASSERT_EQ(convert(converter.convert, text, from, doubled),
                    convert(convert_utf8_runs_bytewise, text, from, doubled))
              << testing::PrintToString(text) << " from " << from << " doubled " << int(doubled);
        }
      }
    }
  }
}

// A set whose table vouches for every text gives the UTF-8 form of each of
// its bytes, what iconv converts the byte to alone (none for a byte it
// does not define); the others give none.
TEST(Charset, Utf8FormsAreTheBytesConvertedAlone) {
  for (const char* name : {"ISO-8859-1", "CP1252", "KOI8-R"}) {
    SCOPED_TRACE(name);
    Charset set = open(name);
    const Charset::Utf8Forms* forms = set.utf8_forms();
    ASSERT_NE(forms, nullptr);
    for (int b = 0; b < 256; ++b) {
      std::string utf8;
      const bool converts = !set.to_utf8_by_iconv(std::string(1, static_cast<char>(b)), utf8);
      EXPECT_EQ(std::string(forms->bytes[b].data(), forms->length[b]), converts ? utf8 : "") << b;
    }
  }
  // CP1258 composes a letter and a mark; UTF-8 is of more bytes a character.
  for (const char* name : {"CP1258", "UTF-8"}) EXPECT_EQ(open(name).utf8_forms(), nullptr) << name;
}

TEST(Charset, NamesForMessages) {
  EXPECT_EQ(byte_name(0x81), "0x81");
  EXPECT_EQ(code_point_name(utf8_code_point("\xE2\x82\xAC")), "U+20AC");
  EXPECT_EQ(code_point_name(utf8_code_point("\xF0\x9F\x98\x80")), "U+1F600");
  EXPECT_EQ(code_point_name(utf8_code_point("A")), "U+0041");
}

}  // namespace
}  // namespace tab
