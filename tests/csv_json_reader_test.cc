// The CSV and JSON Lines readers of tabfill over byte strings: the values
// they hand the record builder (as native texts), the line counters and
// the messages.
#include <gtest/gtest.h>
#include <simdjson.h>

#include <random>

#include "format/error.h"
#include "format/value_text.h"
#include "loader/input/column_mapping.h"
#include "loader/input/csv_reader.h"
#include "loader/input/json_reader.h"
#include "testsupport/db_builder.h"
#include "testsupport/error_of.h"
#include "testsupport/memory_io.h"
#include "testsupport/value_transcript.h"

namespace tab {
namespace {

using Records = std::vector<std::vector<std::string>>;

// Name (text), Time, Date, Flag, Note.
std::vector<FieldDef> fields() {
  return {testsupport::text_field("&Name", 0).def(), testsupport::time_field("&Time", 2).def(),
          testsupport::date_field("&Date", 4).def(), testsupport::flag_field("F&lag", 8, 1).def(),
          testsupport::note_field("&Note", 10).def()};
}

struct Read {
  std::vector<std::size_t> columns;
  Records records;
  std::vector<long> lines;  // the line counter after each record
  long end_line = 0;        // and at the end of the input
  std::string error;
};

// `more`: what the reader takes after its character set (a CSV delimiter).
template <typename Reader, typename... More>
Read read_all(const std::string& input, std::size_t piece, const char* charset, More... more) {
  StringSource source(input, piece);
  Reader reader(source, "input", *Charset::open(charset), more...);
  Read r;
  r.error = testsupport::error_of([&] {
    r.columns = map_header_line(reader, fields()).fields;
    while (reader.read_line()) {
      r.records.push_back(testsupport::line_texts(reader));
      r.lines.push_back(reader.line_counter());
    }
    r.end_line = reader.line_counter();
  });
  return r;
}

// Every case read whole, byte by byte and in pieces (where records and
// values end at the end of what is buffered), with the same outcome.
template <typename Reader, typename... More>
Read read_both(const std::string& input, const char* charset = "ISO-8859-1", More... more) {
  Read whole = read_all<Reader>(input, std::string::npos, charset, more...);
  for (std::size_t piece : {1, 3, 17}) {
    SCOPED_TRACE(piece);
    Read bytes = read_all<Reader>(input, piece, charset, more...);
    EXPECT_EQ(whole.records, bytes.records);
    EXPECT_EQ(whole.lines, bytes.lines);
    EXPECT_EQ(whole.end_line, bytes.end_line);
    EXPECT_EQ(whole.error, bytes.error);
  }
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
      {"", "tabfill(0): no field mappings found (the input is empty)"},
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
      {"Time\n9.30\n", "tabfill(2): 9.30 is not a valid time (field '&Time')"},
      {"Name,Time\n\"a\nb\",09:30:15\n",
       "tabfill(3): 09:30:15 has seconds, a time field keeps minutes (field '&Time')"},
      {"Date\n1994-13-05\n", "tabfill(2): 1994-13-05 is not a valid date (field '&Date')"},
      {"Flag\nja\n", "tabfill(2): ja is not a valid flag (field 'F&lag')"},
      {"Flag,Time\n\" \",\n", "tabfill(2):   is not a valid flag (field 'F&lag', value ' ')"},
      {"Time\n\"09:30 \"\n",
       "tabfill(2): 09:30  is not a valid time (field '&Time', value '09:30 ')"},
  };
  for (const auto& [input, message] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(read_both<CsvReader>(input).error, message);
  }
}

// Values end at the delimiter of --delimiter; a comma is then an ordinary
// byte, also after a closing quote, where only the delimiter or a line end
// may follow.
TEST(CsvReader, OtherDelimiters) {
  struct Case {
    char delimiter;
    std::string input;
    Records records;
    std::string error;
  };
  const Case cases[] = {
      {';',
       "Name;Note\r\na,b;\"x;y\"\r\n\"q\"\"r\";\"two\nlines\"\n;\n",
       {{"a,b", "x;y"}, {"q\"r", "two\nlines"}, {"", ""}},
       ""},
      {'\t',
       "Name\tTime\tFlag\nAda\t09:30\ttrue\n\"t\tu\"\t\t0\n",
       {{"Ada", "0930", "1"}, {"t\tu", "", "0"}},
       ""},
      {'|', "Name|Date\n\"p|q\"|1994-07-05\na,b;c|\n", {{"p|q", "19940705"}, {"a,b;c", ""}}, ""},
      {';', "Name,Note\n", {}, "tabfill(1): can't match field 'Name,Note'"},
      {';',
       "Name;Note\n\"x\",y\n",
       {},
       "tabfill(2): a value in \" marks goes on after its closing \""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Read r = read_both<CsvReader>(c.input, "ISO-8859-1", c.delimiter);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.records, c.records);
  }
}

// Skipped columns read as values of no field and are dropped: the other
// columns keep their value forms, and a line counts the values kept.
TEST(CsvReader, SkippedColumns) {
  StringSource source("X,Time,Y,Flag\na,09:30,b,yes\n,,,\n1\n", 1);
  CsvReader reader(source, "input", *Charset::open("ISO-8859-1"));
  const MappedColumns mapped = map_header_line(reader, fields(), UnknownNames::kSkip);
  EXPECT_EQ(mapped.fields, (std::vector<std::size_t>{1, 3}));
  EXPECT_EQ(mapped.skipped, (std::vector<std::string>{"X", "Y"}));
  EXPECT_EQ(testsupport::value_transcript(reader),
            "line 2, 2 values: [0930] [1]\n"
            "line 3, 2 values: [] [0]\n"
            "line 4, 0 values:\n"
            "end at line 4\n");
}

// Records of random pieces (quotes, doubled quotes, delimiters, every
// line end, characters of one and two bytes, a character not in the set,
// a zero byte, bytes that are no UTF-8) read whole, where most records are
// taken from the buffer at once, as they are read byte by byte and in
// pieces of every size up to past a record: the same values, line
// counters and messages, also reading on after refused records.
TEST(CsvReader, RecordsTakenFromTheBufferAreReadAsByteByByte) {
  static const char* const pieces[] = {"\"",   "\"\"", ",",        ";", "\r",           "\n",
                                       "\r\n", "ab",   "\xC3\xA9", " ", "\xE2\x82\xAC", "\xC3"};
  std::mt19937 random(7);
  for (int round = 0; round < 60; ++round) {
    std::string text = "Name,Note,Time\n";
    for (int i = 0; i < 40; ++i) {
      text += pieces[random() % std::size(pieces)];
      if (random() % 8 == 0) text += '"';
      if (random() % 400 == 0) text += '\0';
    }
    const auto transcript = [&](std::size_t piece, char delimiter) {
      StringSource source(text, piece);
      CsvReader reader(source, "input", *Charset::open("ISO-8859-1"), delimiter);
      try {
        map_header_line(reader, fields());
      } catch (const Error& e) {
        return std::string(e.what());
      }
      return testsupport::value_transcript(reader);
    };
    for (char delimiter : {',', ';'}) {
      const std::string whole = transcript(std::string::npos, delimiter);
      for (std::size_t piece = 1; piece <= 40; ++piece) {
        ASSERT_EQ(transcript(piece, delimiter), whole)
            << piece << " " << testing::PrintToString(text);
      }
    }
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

// The keys of an object found by where they stood in the object before,
// and anywhere else by name.
TEST(JsonReader, KeysInTheOrderOfTheObjectBeforeOrInAnother) {
  Read r = read_both<JsonReader>(
      "{\"Name\":\"a\",\"Time\":\"1:00\"}\n"
      "{\"Name\":\"b\",\"Time\":\"2:00\"}\n"
      "{\"Time\":\"3:00\",\"Name\":\"c\"}\n"
      "{\"Time\":\"4:00\",\"Name\":\"d\",\"Flag\":true}\n"
      "{\"Flag\":false,\"Time\":\"5:00\"}\n");
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.records, (Records{{"a", "0100", "", "0", ""},
                                {"b", "0200", "", "0", ""},
                                {"c", "0300", "", "0", ""},
                                {"d", "0400", "", "1", ""},
                                {"", "0500", "", "0", ""}}));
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
      {"{\"Name\":true}\n",
       "tabfill(1): the value of 'Name' is true or false, not a string, a number or null"},
      {"{\"Time\":930}\n", "tabfill(1): the value of 'Time' is a number, not a string or null"},
      {"{\"Date\":false}\n",
       "tabfill(1): the value of 'Date' is true or false, not a string or null"},
      {"{\"Note\":[\"a\"]}\n",
       "tabfill(1): the value of 'Note' is an array, not a string, a number or null"},
      {"{\"Flag\":{}}\n",
       "tabfill(1): the value of 'Flag' is an object, not true, false, 1, 0, a string or null"},
      {"{\"Flag\":2}\n", "tabfill(1): 2 is not a valid flag (field 'F&lag')"},
      {"{\"Flag\":1e0}\n", "tabfill(1): 1e0 is not a valid flag (field 'F&lag')"},
      {"{\"Name\":123456789012345678901234}\n",
       "tabfill(1): invalid JSON: " + std::string(simdjson::error_message(simdjson::NUMBER_ERROR))},
      {"{\"Date\":\"05.07.1994\"}\n", "tabfill(1): 05.07.1994 is not a valid date (field '&Date')"},
      {"{\"Date\":\"  \"}\n", "tabfill(1):    is not a valid date (field '&Date', value '  ')"},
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

// After an object whose keys name every field, the objects whose keys it
// held are read by the reader's own parse, in the reader's copy of the
// line or where it stands in the buffer: the same values, and where one is
// refused, the same message as when the module reads it, also where more
// than one thing is wrong with it.
TEST(JsonReader, ObjectsAfterTheFirstReadAsTheFirst) {
  const std::string first =
      "{\"Name\":\"\",\"Time\":null,\"Date\":null,\"Flag\":false,\"Note\":null}\n";
  const std::string cases[] = {
      "{\"Name\":\"Jos\\u00e9 \\\"P\\\"\",\"Time\":\"9:05\",\"Date\":\"1994-07-05\",\"Flag\":true,"
      "\"Note\":\"a\\u000d\\u000ab\\/\\\\\"}",
      "{\"Note\":\"caf\xC3\xA9\",\"Flag\":null,\"Date\":\"\",\"Time\":\"\"}",
      "{\"Name\":\"\\ud83d\\ude00\"}",
      "{\"Name\":\"\\u00ff\\u0100\"}",
      "{\"Name\":\"a\",\"Name\":\"b\"}",
      "{\"Name\":true,\"Note\":\"caf\xE9\"}",
      "{\"Flag\":\"maybe\",\"Note\":\"a\tb\"}",
      "{\"Time\":\"9:05:30\"}",
      "{\"Time\":\"9:05\",\"Date\":\"1994-13-05\"}",
      "{\"Name\":\"5 \xE2\x82\xAC\"}",
      "{\"Name\":\"a\\u0000b\"}",
      "{\"Note\":\"" + std::string(70000, 'x') + "\"}",
      "{\"Date\":true,\"Name\":1}",
      "{\"Name\":\"a\"} x",
  };
  for (const std::string& c : cases) {
    SCOPED_TRACE(c);
    const Read alone = read_both<JsonReader>(c + "\n");
    // With a line after it, so that read whole it is read where it stands
    // in the buffer.
    const Read after = read_both<JsonReader>(first + c + "\n" + first);
    if (alone.error.empty()) {
      EXPECT_EQ(after.error, "");
      ASSERT_EQ(alone.records.size(), 1U);
      ASSERT_EQ(after.records.size(), 3U);
      EXPECT_EQ(after.records[1], alone.records[0]);
    } else {
      // The same message, a line further on.
      ASSERT_TRUE(alone.error.starts_with("tabfill(1): "));
      EXPECT_EQ(after.error, "tabfill(2): " + alone.error.substr(12));
    }
  }
}

TEST(JsonReader, ReadsArraysAndObjectsOfSeveralLines) {
  struct Case {
    std::string input;
    Records records;
    std::vector<long> lines;  // where each object starts
    long end_line;
  };
  const Case cases[] = {
      // One array, pretty-printed (jq -s .), with objects side by side too.
      {"[\n  {\n    \"Name\": \"a\",\n    \"Time\": \"09:30\"\n  },\n"
       "  {\"Name\": \"b\"}, {\"Flag\": true}\n]\n",
       {{"a", "0930", "", "0", ""}, {"b", "", "", "0", ""}, {"", "", "", "1", ""}},
       {2, 6, 6},
       7},
      // On one line (jq -cs ., orient="records"), after a byte order mark
      // and blank lines; no final line end.
      {"\xEF\xBB\xBF\r\n\n\t[{\"Name\":\"a\"},{\"Name\":\"[{\\\"}\"}]",
       {{"a", "", "", "0", ""}, {"[{\"}", "", "", "0", ""}},
       {3, 3},
       3},
      // Elements on lines of their own, the comma first (sqlite3, DuckDB).
      {"[{\"Name\":\"a\"}\n,{\"Name\":\"b\"}\n]",
       {{"a", "", "", "0", ""}, {"b", "", "", "0", ""}},
       {1, 2},
       3},
      // No elements: no records.
      {"[]", {}, {}, 1},
      {"\n [\n\n]\n\n", {}, {}, 5},
      // Pretty-printed objects one after the other (jq .), among lines of
      // JSON Lines; a line end inside is white space.
      {"{\n  \"Name\": \"a\",\n\n  \"Date\": \"1994-07-05\"\n}\n"
       "{\"Name\":\"b\"}\n"
       "  {\"Name\": \"c\",\r\n   \"Note\": \"}\"\r\n  }\r\n"
       "{\n}",
       {{"a", "", "19940705", "0", ""},
        {"b", "", "", "0", ""},
        {"c", "", "", "0", "}"},
        {"", "", "", "0", ""}},
       {1, 6, 7, 10},
       11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Read r = read_both<JsonReader>(c.input);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.records, c.records);
    EXPECT_EQ(r.lines, c.lines);
    EXPECT_EQ(r.end_line, c.end_line);
  }
}

TEST(JsonReader, NumbersKeepTheirTextInTexts) {
  // As written, in every shape, also next to strings that hold what ends
  // a number or an object; a flag reads a number by its forms.
  const std::string object =
      "{\"Note\" : \"x\\\",}{[\" , \"Name\":3.10 , \"Flag\":1.0,\"Time\":null}";
  const Records records = {{"3.10", "", "", "1", "x\",}{["}};
  for (const std::string& input :
       {object, "[" + object + "," + object + "]", "[\n" + object + "\n]"}) {
    SCOPED_TRACE(input);
    Read r = read_both<JsonReader>(input);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.records.front(), records.front());
  }
  Read r = read_both<JsonReader>(
      "[{\"Name\":-0,\"Note\":1E+5},\n{\"Name\":12345678901234567890,\"Flag\":0.0},\n"
      "{\n\"Note\": -1.50e-3\n}\n]\n");
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.records, (Records{{"-0", "", "", "0", "1E+5"},
                                {"12345678901234567890", "", "", "0", ""},
                                {"", "", "", "0", "-1.50e-3"}}));
}

// Refusals of objects in an array or over several lines name the line
// where the object starts; those of the array around them the line where
// it goes wrong.
TEST(JsonReader, ShapeRefusals) {
  const std::string tape = simdjson::error_message(simdjson::TAPE_ERROR);
  const std::string incomplete = simdjson::error_message(simdjson::INCOMPLETE_ARRAY_OR_OBJECT);
  const std::string trailing = simdjson::error_message(simdjson::TRAILING_CONTENT);
  const std::pair<std::string, std::string> cases[] = {
      {"[\n  {\"Name\": \"a\"},\n  {\n  \"Time\": \"25:00\"\n  }\n]\n",
       "tabfill(3): 25:00 is not a valid time (field '&Time')"},
      {"[\n{\"Name\":\"a\"},\n{\"Name\": 5 \"x\"}]", "tabfill(3): invalid JSON: " + tape},
      {"[{\"Name\":\"a\"},\n\n{\"Nope\":\n1}]", "tabfill(3): can't match field 'Nope'"},
      {"[{\"Name\":\"a\"},\n  {\"Name\":\"caf\xE9\"}]",
       "tabfill(2): field 'Name': byte 0xE9 is not valid UTF-8"},
      {"[1]", "tabfill(1): the value is not a JSON object"},
      {"[\n[\n]\n]", "tabfill(2): the value is not a JSON object"},
      {"[\"a\"]", "tabfill(1): the value is not a JSON object"},
      {"[{\"Name\":\"a\"}", "tabfill(1): invalid JSON: " + incomplete},
      {"[{\"Name\":\"a\"\n", "tabfill(1): invalid JSON: " + tape},
      {"[\n{\"Name\":\"a\"}\n", "tabfill(2): invalid JSON: " + incomplete},
      {"[", "tabfill(1): invalid JSON: " + incomplete},
      {"[{\"Name\":\"a\"} {\"Name\":\"b\"}]", "tabfill(1): invalid JSON: " + tape},
      {"[{\"Name\":\"a\"},]", "tabfill(1): invalid JSON: " + tape},
      {"[\n,{}]", "tabfill(2): invalid JSON: " + tape},
      {"[{},,{}]", "tabfill(1): invalid JSON: " + tape},
      {"[{}]\n[{}]", "tabfill(2): invalid JSON: " + trailing},
      // A stream: an object that does not close takes the rest of the input.
      {"{\"Name\":\"a\"}\n{\n  \"Name\": \"b\",\n  \"Time\": 930\n}\n",
       "tabfill(2): the value of 'Time' is a number, not a string or null"},
      {"{\"Name\":\"a\"}\n{\n\"Name\": \"b\",\n{\"Name\":\"c\"}\n",
       "tabfill(2): invalid JSON: " + tape},
      {"\n{\n\"Name\": \"b\"\n} x\n", "tabfill(2): invalid JSON: " + tape},
      {"{\"Name\":\"a\n\"}\n", "tabfill(1): invalid JSON: " +
                                   std::string(simdjson::error_message(simdjson::UNCLOSED_STRING))},
      {"{\"Name\":\"a\"}\n[\n1\n]\n", "tabfill(2): the value is not a JSON object"},
  };
  for (const auto& [input, message] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(read_both<JsonReader>(input).error, message);
  }
}

// What a check reads on from after each refusal: the next object, unless
// the array around the objects is broken or an object of several lines
// is too long to be read whole.
TEST(JsonReader, ReadsOnAfterRefusals) {
  const std::string tape = simdjson::error_message(simdjson::TAPE_ERROR);
  const std::string limit = std::to_string(JsonReader::kMaxLineBytes) + " bytes";
  const std::string too_long = std::string(JsonReader::kMaxLineBytes, ' ');
  const std::pair<std::string, std::string> cases[] = {
      {"[\n{\"Name\":\"a\"},\n{\n\"Time\":\"x\"\n},\n{\"Name\":1,}, {\"Name\":\"b\"}\n]",
       "line 2, 5 values: [a] [] [] [0] []\n"
       "error: tabfill(3): x is not a valid time (field '&Time')\n"
       "error: tabfill(6): invalid JSON: " +
           tape +
           "\n"
           "line 6, 5 values: [b] [] [] [0] []\n"
           "end at line 7\n"},
      {"[{\"Name\":\"a\"} {\"Name\":\"b\"}]",
       "line 1, 5 values: [a] [] [] [0] []\nerror: tabfill(1): invalid JSON: " + tape + "\n"},
      {"{\n\"Time\":\"x\"\n}\n{\"Name\":\"b\"}\n",
       "error: tabfill(1): x is not a valid time (field '&Time')\n"
       "line 4, 5 values: [b] [] [] [0] []\n"
       "end at line 4\n"},
      {"{\"Name\":\"" + too_long + "\"}\n{\"Name\":\"b\"}\n",
       "error: tabfill(1): line longer than " + limit +
           "\nline 2, 5 values: [b] [] [] [0] []\nend at line 2\n"},
      {"{\n\"Name\":\"" + too_long + "\"}\n{\"Name\":\"b\"}\n",
       "error: tabfill(1): object longer than " + limit + "\n"},
      {"[{\"Name\":\"" + too_long + "\"}, {\"Name\":\"b\"}]",
       "error: tabfill(1): object longer than " + limit + "\n"},
  };
  for (const auto& [input, transcript] : cases) {
    SCOPED_TRACE(input.substr(0, 40));
    StringSource source(input);
    JsonReader reader(source, "input", *Charset::open("ISO-8859-1"));
    map_header_line(reader, fields());
    EXPECT_EQ(testsupport::value_transcript(reader), transcript);
  }
}

// Keys that name no field are skipped, each named once in the order first
// met; the columns that no object named are told.
TEST(JsonReader, SkippedKeys) {
  StringSource source("{\"B\":1,\"Name\":\"a\",\"A\":[]}\n{\"A\":{},\"C\":null,\"date\":\"\"}\n");
  JsonReader reader(source, "input", *Charset::open("ISO-8859-1"), UnknownNames::kSkip);
  map_header_line(reader, fields());
  EXPECT_EQ(testsupport::value_transcript(reader),
            "line 1, 5 values: [a] [] [] [0] []\n"
            "line 2, 5 values: [] [] [] [0] []\n"
            "end at line 2\n");
  EXPECT_EQ(reader.skipped_names(), (std::vector<std::string>{"B", "A", "C"}));
  std::vector<bool> named;
  for (std::size_t c = 0; c < 5; ++c) named.push_back(reader.column_named(c));
  EXPECT_EQ(named, (std::vector<bool>{true, false, true, false, false}));
}

TEST(JsonReader, RemembersAtMostSoManySkippedKeys) {
  std::string object = "{";
  for (std::size_t k = 0; k <= JsonReader::kMaxSkippedKeys; ++k) {
    object += "\"k" + std::to_string(k) + "\":0,";
  }
  object.back() = '}';
  StringSource source(object + "\n");
  JsonReader reader(source, "input", *Charset::open("ISO-8859-1"), UnknownNames::kSkip);
  map_header_line(reader, fields());
  EXPECT_EQ(testsupport::value_transcript(reader),
            "error: tabfill(1): more than 4096 keys name no field\n");
}

TEST(JsonReader, WholeNamesPickTheirFields) {
  // Names that match one another, as the dump keys them: a key that is the
  // whole name of a field picks it, other keys the first field they match.
  const std::vector<FieldDef> fields = {
      testsupport::text_field("&Home", 0).def(), testsupport::text_field("H&ome", 2).def(),
      testsupport::text_field("&Call", 4).def(), testsupport::text_field("CALL", 6).def()};
  StringSource source("{\"H&ome\":\"b\",\"&Home\":\"a\",\"CALL\":\"d\",\"call\":\"c\"}\n", 1);
  JsonReader reader(source, "input", *Charset::open("ISO-8859-1"));
  EXPECT_EQ(map_header_line(reader, fields).fields, (std::vector<std::size_t>{0, 1, 2, 3}));
  ASSERT_TRUE(reader.read_line());
  EXPECT_EQ(testsupport::line_texts(reader), (std::vector<std::string>{"a", "b", "c", "d"}));
}

// Every form of a flag, time and date that the UTF-8 forms read, into the
// value it stands for (shown as its native text), and the values refused,
// with their messages: read from CSV, where the value is the whole text.
TEST(Utf8Columns, ValueForms) {
  struct Case {
    const char* column;
    std::string value;
    std::string native;  // or the message
  };
  const std::string kSeconds = " has seconds, a time field keeps minutes";
  const std::string kTime = " is not a valid time";
  const std::string kDate = " is not a valid date";
  const std::string kFlag = " is not a valid flag";
  const Case cases[] = {
      // Times as tabspill writes them and in the native forms with hours.
      {"Time", "", ""},
      {"Time", "09:30", "0930"},
      {"Time", "9:30", "0930"},
      {"Time", "0930", "0930"},
      {"Time", "930", "0930"},
      {"Time", "000", "0000"},
      {"Time", "23:59", "2359"},
      {"Time", "93", kTime},
      {"Time", "5", kTime},
      {"Time", "09:3", kTime},
      {"Time", "+9:30", kTime},
      {"Time", " 09:30", kTime},
      {"Time", "9:30 ", kTime},
      {"Time", "24:00", kTime},
      {"Time", "0960", kTime},
      {"Time", "09300", kTime},
      {"Time", "123:00", kTime},
      // With seconds, which must be zero: a fraction of zeros too.
      {"Time", "09:30:00", "0930"},
      {"Time", "9:30:00", "0930"},
      {"Time", "0:00:00", "0000"},
      {"Time", "23:59:00", "2359"},
      {"Time", "09:30:00.0", "0930"},
      {"Time", "09:30:00.000000", "0930"},
      {"Time", "09:30:15", kSeconds},
      {"Time", "23:59:59", kSeconds},
      {"Time", "09:30:00.5", kSeconds},
      {"Time", "09:30:00.000001", kSeconds},
      {"Time", "24:00:00", kTime},
      {"Time", "09:30:60", kTime},
      {"Time", "09:30:5", kTime},
      {"Time", "09:30:000", kTime},
      {"Time", "09:30:00.", kTime},
      {"Time", "09:30:00.0x", kTime},
      {"Time", "09:30:00Z", kTime},
      {"Time", "09:30:00:00", kTime},
      {"Time", "0930:00", kTime},
      {"Time", "9:3:00", kTime},
      // 12-hour times.
      {"Time", "9:30 AM", "0930"},
      {"Time", "9:30 am", "0930"},
      {"Time", "09:30:00 PM", "2130"},
      {"Time", "12:00 AM", "0000"},
      {"Time", "12:00:00 aM", "0000"},
      {"Time", "12:30 PM", "1230"},
      {"Time", "12:59 pm", "1259"},
      {"Time", "11:59:00 Pm", "2359"},
      {"Time", "1:00 AM", "0100"},
      {"Time", "11:59:59 PM", kSeconds},
      {"Time", "0:30 AM", kTime},
      {"Time", "00:00 PM", kTime},
      {"Time", "13:00 PM", kTime},
      {"Time", "930 AM", kTime},
      {"Time", "9:30AM", kTime},
      {"Time", "9:30  AM", kTime},
      {"Time", "9:30 A.M.", kTime},
      {"Time", "9:30 XM", kTime},
      {"Time", " AM", kTime},
      // Dates, also with a time part of midnight.
      {"Date", "", ""},
      {"Date", "1994-07-05", "19940705"},
      {"Date", "19940705", "19940705"},
      {"Date", "1994-07-05 00:00:00", "19940705"},
      {"Date", "1994-07-05T00:00:00", "19940705"},
      {"Date", "1994-07-05T00:00:00Z", "19940705"},
      {"Date", "1994-07-05 00:00:00.0", "19940705"},
      {"Date", "1994-07-05T00:00:00.000", "19940705"},
      {"Date", "1994-07-05T00:00:00.000000Z", "19940705"},
      {"Date", "1900-01-01 00:00:00", "19000101"},
      {"Date", "2099-12-31T00:00:00", "20991231"},
      {"Date", "1994-07-5", kDate},
      {"Date", "1994/07/05", kDate},
      {"Date", "940705", kDate},
      {"Date", "+19940705", kDate},
      {"Date", "19941305", kDate},
      {"Date", "2100-01-01", kDate},
      {"Date", "2100-01-01 00:00:00", kDate},
      {"Date", "1994-07-05 09:30:00", kDate},
      {"Date", "1994-07-05T00:00:01", kDate},
      {"Date", "1994-07-05T00:00:00.001", kDate},
      {"Date", "1994-07-05 00:00", kDate},
      {"Date", "1994-07-05T00:00:00.", kDate},
      {"Date", "1994-07-05T00:00:00+00:00", kDate},
      {"Date", "1994-07-05T00:00:00ZZ", kDate},
      {"Date", "1994-07-05T00:00:00z", kDate},
      {"Date", "1994-07-05  00:00:00", kDate},
      {"Date", "1994-07-05x00:00:00", kDate},
      {"Date", "19940705 00:00:00", kDate},
      {"Date", "1994-07-05T", kDate},
      // Flags and choices.
      {"Flag", "", "0"},
      {"Flag", "1", "1"},
      {"Flag", "0", "0"},
      {"Flag", "1.0", "1"},
      {"Flag", "0.0", "0"},
      {"Flag", "true", "1"},
      {"Flag", "TRUE", "1"},
      {"Flag", "True", "1"},
      {"Flag", "false", "0"},
      {"Flag", "FALSE", "0"},
      {"Flag", "fAlSe", "0"},
      {"Flag", "yes", "1"},
      {"Flag", "YES", "1"},
      {"Flag", "Yes", "1"},
      {"Flag", "no", "0"},
      {"Flag", "NO", "0"},
      {"Flag", "nO", "0"},
      {"Flag", "2", kFlag},
      {"Flag", "-1", kFlag},
      {"Flag", "+1", kFlag},
      {"Flag", "1.00", kFlag},
      {"Flag", "1.", kFlag},
      {"Flag", ".0", kFlag},
      {"Flag", " 1", kFlag},
      {"Flag", "t", kFlag},
      {"Flag", "y", kFlag},
      {"Flag", "on", kFlag},
      {"Flag", "ja", kFlag},
      {"Flag", "truex", kFlag},
      {"Flag", "yess", kFlag},
      {"Flag", "n\xC3\xB6", kFlag},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " " + c.value);
    // A second column, so that an empty value is no blank line.
    const Read r =
        read_both<CsvReader>(std::string("Name,") + c.column + "\nx,\"" + c.value + "\"\n");
    if (c.native.starts_with(" ")) {
      // The refusal names the field, and shows a value that begins or ends
      // with a space quoted.
      const std::string value = c.value;
      const std::string column = c.column;
      const std::string field = column == "Flag" ? "F&lag" : "&" + column;
      const bool hidden = value.empty() || value.front() == ' ' || value.back() == ' ';
      EXPECT_EQ(r.error, "tabfill(2): " + value + c.native + " (field '" + field + "'" +
                             (hidden ? ", value '" + value + "'" : "") + ")");
    } else {
      EXPECT_EQ(r.error, "");
      EXPECT_EQ(r.records, (Records{{"x", c.native}}));
    }
  }
}

}  // namespace
}  // namespace tab
