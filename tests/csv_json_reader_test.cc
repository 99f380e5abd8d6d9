// The CSV and JSON Lines readers of tabfill over byte strings: the values
// they hand the record builder (as native texts), the line counters and
// the messages.
#include <gtest/gtest.h>

#include "format/error.h"
#include "format/value_text.h"
#include "loader/csv_reader.h"
#include "loader/header_mapping.h"
#include "loader/json_reader.h"
#include "testsupport/db_builder.h"
#include "testsupport/error_of.h"
#include "testsupport/memory_io.h"
#include "testsupport/value_transcript.h"

namespace tab {
namespace {

using Records = std::vector<std::vector<std::string>>;

// Name (text), Time, Date, Flag, Note.
std::vector<FieldDef> fields() {
  return {testing::text_field("&Name", 0).def(), testing::time_field("&Time", 2).def(),
          testing::date_field("&Date", 4).def(), testing::flag_field("F&lag", 8, 1).def(),
          testing::note_field("&Note", 10).def()};
}

struct Read {
  std::vector<std::size_t> columns;
  Records records;
  std::vector<long> lines;  // the line counter after each record
  std::string error;
};

template <typename Reader>
Read read_all(const std::string& input, std::size_t piece, const char* charset = "ISO-8859-1") {
  StringSource source(input, piece);
  Reader reader(source, "input", *Charset::open(charset));
  Read r;
  r.error = testing::error_of([&] {
    r.columns = map_header_line(reader, fields());
    while (reader.read_line()) {
      r.records.push_back(testing::line_texts(reader));
      r.lines.push_back(reader.line_counter());
    }
  });
  return r;
}

// Every case read whole and byte by byte, with the same outcome.
template <typename Reader>
Read read_both(const std::string& input, const char* charset = "ISO-8859-1") {
  Read whole = read_all<Reader>(input, std::string::npos, charset);
  Read bytes = read_all<Reader>(input, 1, charset);
  EXPECT_EQ(whole.records, bytes.records);
  EXPECT_EQ(whole.lines, bytes.lines);
  EXPECT_EQ(whole.error, bytes.error);
  return whole;
}

TEST(CsvReader, ReadsRfc4180) {
  struct Case {
    std::string input;
    Records records;
    std::vector<long> lines;
  };
  const Case cases[] = {
      // CR LF, LF and lone CR line ends; blank lines; no final line end.
      {"Name,Time\r\nAda,09:30\r\n\r\nBob,930\nCy,\rDi,0000",
       {{"Ada", "0930"}, {"Bob", "0930"}, {"Cy", ""}, {"Di", "0000"}},
       {2, 4, 5, 6}},
      // A byte order mark; quotes with commas, doubled quotes, line ends.
      {"\xEF\xBB\xBFName,Note\r\n\"a, \"\"b\"\"\",\"x\r\ny\nz\"\r\nq\"r,\r\n",
       {{"a, \"b\"", "x\r\ny\nz"}, {"q\"r", ""}},
       {4, 5}},
      // UTF-8 back to the database's bytes.
      {"name\n\"Jos\xC3\xA9\"\nab\xC3\xBF\n", {{"Jos\xE9"}, {"ab\xFF"}}, {2, 3}},
      // Flags, dates, an empty last value.
      {"Flag,Date,Name\ntrue,1994-07-05,\n0,19940705,x\n,,\n",
       {{"1", "19940705", ""}, {"0", "19940705", "x"}, {"0", "", ""}},
       {2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Read r = read_both<CsvReader>(c.input);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.records, c.records);
    EXPECT_EQ(r.lines, c.lines);
  }
}

TEST(CsvReader, Refusals) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "tabfill(0): no field mappings found"},
      {"\r\n\n", "tabfill(2): no field mappings found"},
      {"Name,Nope\n", "tabfill(1): can't match field 'Nope'"},
      {"Name\n\"open\nstill open\n", "tabfill(3): unmatched \" marks"},
      {"Name\n\"open", "tabfill(2): unmatched \" marks"},
      {"Name\n\"closed\" too soon\n",
       "tabfill(2): a value in \" marks goes on after its closing \""},
      {"Name\n5 \xE2\x82\xAC\n",
       "tabfill(2): field '&Name': character U+20AC is not in ISO-8859-1"},
      {"Name\n\"two\nlines \xE9\"\n", "tabfill(3): field '&Name': byte 0xE9 is not valid UTF-8"},
      {"N\xC3\xA4me\n", "tabfill(1): can't match field 'N\xE4me'"},
      {"N\xE4me\n", "tabfill(1): name 'N': byte 0xE4 is not valid UTF-8"},
      {std::string("Na\0me\n", 6), "tabfill(1): can't match field 'Na\\000me'"},
      // A text cannot hold a zero byte, quoted or not, however long it is.
      {"Name\n" + std::string("c\0d", 3) + "\n",
       "tabfill(2): field '&Name': a text cannot hold a zero byte"},
      {"Name,Note\nok,\"two\n" + std::string("lines\0", 6) + "\"\n",
       "tabfill(3): field '&Note': a text cannot hold a zero byte"},
      {"Name\n\"" + std::string(1, '\0') + std::string(70000, 'x') + "\"\n",
       "tabfill(2): field '&Name': a text cannot hold a zero byte"},
      {"Time\n9.30\n", "tabfill(2): 9.30 is not a valid time"},
      {"Time\n24:00\n", "tabfill(2): 24:00 is not a valid time"},
      {"Time\n123:00\n", "tabfill(2): 123:00 is not a valid time"},
      {"Date\n1994-7-5\n", "tabfill(2): 1994-7-5 is not a valid date"},
      {"Date\n1994-13-05\n", "tabfill(2): 1994-13-05 is not a valid date"},
      {"Flag\nyes\n", "tabfill(2): yes is not a valid flag"},
  };
  for (const auto& [input, message] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(read_both<CsvReader>(input).error, message);
  }
}

TEST(CsvReader, NamedCharacterSet) {
  Read r = read_both<CsvReader>("Name\ncaf\xC3\xA9 \xC2\xA3\n", "CP850");
  EXPECT_EQ(r.records, (Records{{"caf\x82 \x9C"}}));
}

TEST(JsonReader, ReadsJsonLines) {
  // Every column is a field with a value; missing keys are empty.
  Read r = read_both<JsonReader>(
      "\xEF\xBB\xBF{\"Name\":\"Jos\\u00e9 \\\"P\\\"\",\"Time\":\"9:05\",\"Date\":\"1994-07-05\","
      "\"Flag\":true,\"Note\":\"a\\u000d\\u000ab\"}\r\n"
      "\n  \n"
      "{\"&Note\":null,\"flag\":1,\"DATE\":\"19940705\",\"time\":\"0905\"}\n"
      "{\"Flag\":0,\"Name\":\"\\u00ff\",\"Time\":null,\"Date\":\"\"}\n"
      "{}");
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.columns, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(r.records, (Records{{"Jos\xE9 \"P\"", "0905", "19940705", "1", "a\r\nb"},
                                {"", "0905", "19940705", "1", ""},
                                {"\xFF", "", "", "0", ""},
                                {"", "", "", "0", ""}}));
  EXPECT_EQ(r.lines, (std::vector<long>{1, 4, 5, 6}));
}

TEST(JsonReader, Refusals) {
  const std::pair<std::string, std::string> cases[] = {
      {"{\"Name\":\"a\"}\n[1]\n", "tabfill(2): the line is not a JSON object"},
      {"\"Name\"\n", "tabfill(1): the line is not a JSON object"},
      {"{\"Name\":\"a\",}\n",
       "tabfill(1): invalid JSON: " + std::string(simdjson::error_message(simdjson::TAPE_ERROR))},
      {"{\"Nope\":1}\n", "tabfill(1): can't match field 'Nope'"},
      {"{\"Name\":\"a\",\"&name\":\"b\"}\n",
       "tabfill(1): '&name' names the field of an earlier key"},
      {"{\"Name\":5}\n", "tabfill(1): the value of 'Name' is a number, not a string or null"},
      {"{\"Time\":930}\n", "tabfill(1): the value of 'Time' is a number, not a string or null"},
      {"{\"Note\":[\"a\"]}\n", "tabfill(1): the value of 'Note' is an array, not a string or null"},
      {"{\"Flag\":{}}\n",
       "tabfill(1): the value of 'Flag' is an object, not true, false, 1, 0, a string or null"},
      {"{\"Flag\":2}\n", "tabfill(1): 2 is not a valid flag"},
      {"{\"Date\":\"05.07.1994\"}\n", "tabfill(1): 05.07.1994 is not a valid date"},
      {"\n{\"Name\":\"5 \xE2\x82\xAC\"}\n",
       "tabfill(2): field '&Name': character U+20AC is not in ISO-8859-1"},
      {"{\"Time\":null,\"Name\":\"caf\xE9\"}\n",
       "tabfill(1): field 'Name': byte 0xE9 is not valid UTF-8"},
      {"{\"N\xE4me\":1}\n", "tabfill(1): a key: byte 0xE4 is not valid UTF-8"},
      {"{\"Na\\u0000me\":1}\n", "tabfill(1): can't match field 'Na\\000me'"},
      {"{\"Name\":\"a\\u0000b\"}\n", "tabfill(1): field '&Name': a text cannot hold a zero byte"},
      {"{\"Note\":\"\\u0000" + std::string(70000, 'x') + "\"}\n",
       "tabfill(1): field '&Note': a text cannot hold a zero byte"},
  };
  for (const auto& [input, message] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(read_both<JsonReader>(input).error, message);
  }
}

TEST(JsonReader, WholeNamesPickTheirFields) {
  // Names that match one another, as the dump keys them: a key that is the
  // whole name of a field picks it, other keys the first field they match.
  const std::vector<FieldDef> fields = {
      testing::text_field("&Home", 0).def(), testing::text_field("H&ome", 2).def(),
      testing::text_field("&Call", 4).def(), testing::text_field("CALL", 6).def()};
  StringSource source("{\"H&ome\":\"b\",\"&Home\":\"a\",\"CALL\":\"d\",\"call\":\"c\"}\n", 1);
  JsonReader reader(source, "input", *Charset::open("ISO-8859-1"));
  EXPECT_EQ(map_header_line(reader, fields), (std::vector<std::size_t>{0, 1, 2, 3}));
  ASSERT_TRUE(reader.read_line());
  EXPECT_EQ(testing::line_texts(reader), (std::vector<std::string>{"a", "b", "c", "d"}));
}

// Each form read into its value, shown as its native text.
TEST(Utf8Columns, ValueForms) {
  const std::pair<const char*, std::optional<std::string>> times[] = {
      {"09:30", "0930"},       {"9:30", "0930"},
      {"0930", "0930"},        {"", ""},
      {"930", "0930"},         {"000", "0000"},
      {"23:59", "2359"},       {"93", std::nullopt},
      {"5", std::nullopt},     {"09:3", std::nullopt},
      {"+9:30", std::nullopt}, {" 09:30", std::nullopt},
      {"24:00", std::nullopt}, {"0960", std::nullopt},
      {"09300", std::nullopt}, {"9:30 ", std::nullopt}};
  for (const auto& [v, native] : times) {
    const std::optional<std::uint16_t> minutes = utf8_time(v);
    EXPECT_EQ(minutes ? std::optional(time_text(*minutes)) : std::nullopt, native) << v;
  }
  const std::pair<const char*, std::optional<std::string>> dates[] = {
      {"1994-07-05", "19940705"},  {"19940705", "19940705"},     {"", ""},
      {"1994-07-5", std::nullopt}, {"1994/07/05", std::nullopt}, {"940705", std::nullopt},
      {"+19940705", std::nullopt}, {"19941305", std::nullopt},   {"2100-01-01", std::nullopt}};
  for (const auto& [v, native] : dates) {
    const auto stored = utf8_date(v);
    EXPECT_EQ(stored ? std::optional(date_text(*stored)) : std::nullopt, native) << v;
  }
  const std::pair<const char*, std::optional<bool>> flags[] = {
      {"1", true}, {"true", true},         {"0", false},        {"false", false},
      {"", false}, {"TRUE", std::nullopt}, {"2", std::nullopt}, {"yes", std::nullopt}};
  for (const auto& [v, set] : flags) EXPECT_EQ(utf8_flag(v), set) << v;
}

}  // namespace
}  // namespace tab
