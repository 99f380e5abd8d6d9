// The JSON reader's own parse of objects, held to the JSON parser module:
// what it takes the module takes, with the same members; and its string
// stops, held to the bytewise finder.
#include "loader/input/json_reader_flat.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "format/charset.h"
#include "loader/input/json_parser.h"

namespace tab {
namespace {

// Owns its key and value, so what a parse gave can still be compared after the parser's input is
// gone. Comparing vectors of these makes order and duplicates count too.
struct Member {
  tab_json_kind kind;
  std::string key, value;
  bool operator==(const Member&) const = default;
};

std::vector<Member> members_of(std::span<const tab_json_member> members) {
  std::vector<Member> all;
  for (const tab_json_member& m : members) {
    all.push_back({m.kind, std::string(m.key, m.key_length), std::string(m.value, m.value_length)});
  }
  return all;
}

class Parses {
 public:
  // The members the flat parse gives for `text`, or nullopt where it
  // refuses it; where it takes it, the module takes it alike.
  std::optional<std::vector<Member>> flat(std::string_view text) {
    // The text is followed by closing braces that the parse must not count: a reader that ran past
    // the length it was given would take "{" as "{}" instead of refusing it.
    std::string padded(text);
    padded.append(TAB_JSON_PADDING, '}');
    if (!flat_.parse(std::string_view(padded).substr(0, text.size()))) return std::nullopt;
    std::vector<Member> members = members_of(flat_.members());
    const JsonParser::Object object = module_.parse(padded.data(), text.size());
    // The flat parse passes bytes that are not UTF-8 while the module refuses them, so for such a
    // text the status alone is compared. With the key caf\xE9 the valid prefix ends after 5 bytes,
    // short of the text's size.
    if (valid_utf8_prefix(text) != text.size()) {
      EXPECT_EQ(object.status, TAB_JSON_INVALID_UTF8);
    } else {
      EXPECT_EQ(object.status, TAB_JSON_OK);
      EXPECT_EQ(members_of(object.members), members);
    }
    return members;
  }

 private:
  // Both parsers live on from text to text within a test, so state left over from one parse would
  // show in the next.
  JsonParser module_;
  FlatJsonObject flat_;
};

TEST(FlatJsonObject, TakesObjectsOfStringsFlagsAndNulls) {
  using M = std::vector<Member>;
  // A flag or null has an empty value, and a key given twice stays twice, in order. The length 16
  // in the escapes case keeps the zero byte in the expected value: five control characters, the
  // zero, 2 + 3 + 3 bytes of UTF-8 and the last two characters.
  const std::pair<std::string, M> cases[] = {
      {"{}", M{}},
      {" \t\r\n{ \n} \r\n", M{}},
      {R"({"a":"b","c":true,"d":false,"e":null})", M{{TAB_JSON_STRING, "a", "b"},
                                                     {TAB_JSON_TRUE, "c", ""},
                                                     {TAB_JSON_FALSE, "d", ""},
                                                     {TAB_JSON_NULL, "e", ""}}},
      {"{ \"a\" :\t\"\" , \"a\":null }", M{{TAB_JSON_STRING, "a", ""}, {TAB_JSON_NULL, "a", ""}}},
      // Every escape, and escapes in keys; bytes not UTF-8 stay as they are.
      {R"({"k\"\\\/":"\b\f\n\r\t\u0000\u00e9\u20AC\uffff x"})",
       M{{TAB_JSON_STRING, "k\"\\/",
          std::string("\b\f\n\r\t\0\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBF x", 16)}}},
      {"{\"caf\xE9\":\"\xC3\xA9\\\"\xFF\"}", M{{TAB_JSON_STRING, "caf\xE9", "\xC3\xA9\"\xFF"}}},
      // Long runs between escapes, across the masks' 64 bytes.
      {"{\"n\":\"" + std::string(100, 'x') + "\\n" + std::string(63, 'y') + "\"}",
       M{{TAB_JSON_STRING, "n", std::string(100, 'x') + "\n" + std::string(63, 'y')}}},
  };
  Parses parses;
  for (const auto& [text, members] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parses.flat(text), members);
  }
}

TEST(FlatJsonObject, LeavesEverythingElseToTheModule) {
  // Being refused here is no verdict on the JSON: numbers, arrays, nested objects and surrogate
  // pairs are valid but outside the shape.
  const std::string cases[] = {"",
                               " ",
                               "[]",
                               "\"a\"",
                               "{",
                               "}",
                               "{\"a\"}",
                               "{\"a\":}",
                               "{\"a\" \"b\"}",
                               "{\"a\":\"b\",}",
                               "{,}",
                               "{\"a\":\"b\"\"c\":true}",
                               "{\"a\":\"b\"} x",
                               "{}{}",
                               "{\"a\":1}",
                               "{\"a\":-0.5}",
                               "{\"a\":[]}",
                               "{\"a\":{}}",
                               "{\"a\":tru}",
                               "{\"a\":truex}",
                               "{\"a\":nul}",
                               "{\"a\":True}",
                               "{a:\"b\"}",
                               "{'a':'b'}",
                               "{\"a\":\"b}",
                               "{\"a\":\"b\\\"}",
                               "{\"a\":\"\\x\"}",
                               "{\"a\":\"\\u00g0\"}",
                               "{\"a\":\"\\u00e\"}",
                               "{\"a\":\"\\ud83d\\ude00\"}",
                               "{\"a\":\"\\udc00\"}",
                               "{\"a\":\"tab\tin\"}",
                               "{\"a\":\"line\nend\"}",
                               "{\"a\":\"\x7F\x1F\"}",
                               "\xEF\xBB\xBF{}",
                               "{\x0B}",
                               "{\"a\":\"b\"}\x0C"};
  Parses parses;
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parses.flat(text), std::nullopt);
  }
}

// Random objects of the shape and random changes of them: whatever the
// flat parse takes, the module takes alike (Parses::flat checks it).
TEST(FlatJsonObject, TakesRandomTextsAsTheModuleDoes) {
  const std::string pieces[] = {"\"",       "\\",   "\\\"",  "\\n", "\\u00e9", "\\ud800", "x",
                                "\xC3\xA9", "\xE9", ":",     ",",   "{",       "}",       " ",
                                "true",     "null", "false", "1",   "\t",      "\n",      "\x01"};
  // The standard fixes this generator's output for a given seed, so each run tries the same texts.
  std::mt19937 random(7);
  Parses parses;
  std::size_t taken = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string text = "{";
    const int members = random() % 4;
    for (int m = 0; m < members; ++m) {
      if (m > 0) text += ',';
      text += "\"k" + std::to_string(m) + "\":";
      text += random() % 3 == 0 ? "true" : "\"v" + std::string(random() % 80, 'x') + "\"";
    }
    text += "}";
    for (int change = random() % 3; change > 0; --change) {
      // The place may be the very end; replace then has nothing to take out and appends the piece.
      const std::size_t at = random() % (text.size() + 1);
      const std::string& piece = pieces[random() % std::size(pieces)];
      if (random() % 2) {
        text.insert(at, piece);
      } else {
        text.replace(at, 1, piece);
      }
    }
    SCOPED_TRACE(text);
    // About a third of the rounds make no change, some 1333 of 4000, so a count under the bound
    // below means that plain objects were refused.
    taken += parses.flat(text).has_value();
  }
  // Many are still objects of the shape.
  EXPECT_GT(taken, 1000U);
}

TEST(FlatJsonObject, StopFindersFindWhatTheBytewiseOneFinds) {
  std::mt19937 random(3);
  // Bytes around the borders: 0x1F is the last control character before the space. 0x80 and 0xFF
  // are negative as signed char, so a signed comparison with the space would wrongly count them as
  // control characters.
  const char bytes[] = {'"', '\\', '\x1F', '\0', ' ', 'a', '\x7F', '\x80', '\xFF'};
  for (std::size_t length : {0, 1, 63, 64, 65, 127, 128, 200}) {
    for (int round = 0; round < 50; ++round) {
      std::string text(length, 'x');
      for (char& c : text) {
        if (random() % 4 == 0) c = bytes[random() % std::size(bytes)];
      }
      // One bit for each byte, in words of 64, rounded up: 65 bytes need 2 words. Words are
      // compared whole, so the bits past the end of the text must agree as well.
      std::vector<std::uint64_t> want((length + 63) / 64), got(want.size());
      find_json_string_stops_bytewise(text, want.data());
      for (const NamedJsonStopFinder& finder : fast_json_string_stop_finders()) {
        SCOPED_TRACE(finder.name);
        finder.find(text, got.data());
        EXPECT_EQ(got, want);
      }
    }
  }
}

}  // namespace
}  // namespace tab
