// The CSV and JSON Lines forms of tabspill, over databases made by the
// builder: whole outputs and whole messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "dumper/csv_writer.h"
#include "dumper/json_writer.h"
#include "dumper/spill_run.h"
#include "format/charset.h"
#include "format/error.h"
#include "testsupport/db_builder.h"
#include "testsupport/error_of.h"
#include "testsupport/memory_dump.h"

namespace tab {
namespace {

using testsupport::DataBody;
using testsupport::DbBuilder;
using testsupport::TestField;

using Dump = testsupport::MemoryDump;

// The dump without warnings.
Dump dump(const std::string& db, DumpOptions o) {
  o.warnings = false;
  return testsupport::dump_in_memory(o, db);
}

// Two records of every kind of value, one with the values that need care.
std::string sample_database() {
  const std::vector<TestField> fields = {
      testsupport::text_field("&Name", 0),
      testsupport::time_field("Call &time", 2),
      testsupport::date_field("&Birthday", 4),
      testsupport::flag_field("&Private", 8, 0x0001),
      testsupport::choice_field("&Home", 10, 1),
      testsupport::note_field("&Note", 12),
      {11, 0, 0, 0, "Gap", {}},
  };
  DbBuilder db;
  db.fields(fields).note(0, std::string("two\r\nlines, \"quoted\" \x01\xE9", 24));
  db.data(0, DataBody(fields)
                 .text(0, " Jos\xE9, \"P\" ")
                 .time(1, 9 * 60 + 5)
                 .date(2, 1994, 7, 5)
                 .flag(3, true)
                 .choice(4)
                 .note(5, 0)
                 .bytes());
  db.data(1, DataBody(fields).text(0, "Ada").no_time(1).no_date(2).note(5, kNoNote).bytes());
  return db.bytes();
}

TEST(CsvJsonWriter, CsvQuotesOnlyWhatNeedsQuotes) {
  const std::string expected =
      "Name,Call time,Birthday,Private,Home,Note,Gap\r\n"
      "\" Jos\xC3\xA9, \"\"P\"\" \",09:05,1994-07-05,1,1,"
      "\"two\r\nlines, \"\"quoted\"\" \x01\xC3\xA9\",\r\n"
      "Ada,,,0,0,,\r\n";
  EXPECT_EQ(dump(sample_database(), {.form = DumpForm::kCsv}).out, expected);
  EXPECT_EQ(
      dump(sample_database(), {.header_line = false, .form = DumpForm::kCsv, .bom = true}).out,
      "\xEF\xBB\xBF" + expected.substr(expected.find('\n') + 1));
}

// Quoting follows the delimiter: a value that holds it is quoted, and a
// comma is then an ordinary byte. --quote-all quotes every name and text,
// never a flag, time or date, nor the empty note field.
TEST(CsvJsonWriter, DelimiterAndQuoteAll) {
  const std::vector<TestField> fields = {
      testsupport::text_field("&Name", 0),          testsupport::text_field("&Company", 2),
      testsupport::time_field("Call &time", 4),     testsupport::date_field("&Birthday", 6),
      testsupport::flag_field("&Private", 10, 0x1), testsupport::note_field("&Note", 12),
  };
  DbBuilder db;
  db.fields(fields).note(0, "t\tu|v");
  db.data(0, DataBody(fields)
                 .text(0, "a,b")
                 .text(1, "x;y")
                 .time(2, 9 * 60 + 5)
                 .date(3, 1994, 7, 5)
                 .flag(4, true)
                 .note(5, 0)
                 .bytes());
  db.data(1, DataBody(fields)
                 .text(0, "007")
                 .text(1, "say \"hi\"")
                 .no_time(2)
                 .no_date(3)
                 .note(5, kNoNote)
                 .bytes());
  struct Case {
    char delimiter;
    CsvQuoting quoting;
    std::string csv;
  };
  const Case cases[] = {
      {',', CsvQuoting::kWhereNeeded,
       "Name,Company,Call time,Birthday,Private,Note\r\n"
       "\"a,b\",x;y,09:05,1994-07-05,1,t\tu|v\r\n"
       "007,\"say \"\"hi\"\"\",,,0,\r\n"},
      {';', CsvQuoting::kWhereNeeded,
       "Name;Company;Call time;Birthday;Private;Note\r\n"
       "a,b;\"x;y\";09:05;1994-07-05;1;t\tu|v\r\n"
       "007;\"say \"\"hi\"\"\";;;0;\r\n"},
      {'\t', CsvQuoting::kWhereNeeded,
       "Name\tCompany\tCall time\tBirthday\tPrivate\tNote\r\n"
       "a,b\tx;y\t09:05\t1994-07-05\t1\t\"t\tu|v\"\r\n"
       "007\t\"say \"\"hi\"\"\"\t\t\t0\t\r\n"},
      {'|', CsvQuoting::kWhereNeeded,
       "Name|Company|Call time|Birthday|Private|Note\r\n"
       "a,b|x;y|09:05|1994-07-05|1|\"t\tu|v\"\r\n"
       "007|\"say \"\"hi\"\"\"|||0|\r\n"},
      {',', CsvQuoting::kAllTexts,
       "\"Name\",\"Company\",\"Call time\",\"Birthday\",\"Private\",\"Note\"\r\n"
       "\"a,b\",\"x;y\",09:05,1994-07-05,1,\"t\tu|v\"\r\n"
       "\"007\",\"say \"\"hi\"\"\",,,0,\r\n"},
      {';', CsvQuoting::kAllTexts,
       "\"Name\";\"Company\";\"Call time\";\"Birthday\";\"Private\";\"Note\"\r\n"
       "\"a,b\";\"x;y\";09:05;1994-07-05;1;\"t\tu|v\"\r\n"
       "\"007\";\"say \"\"hi\"\"\";;;0;\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.delimiter) +
                 (c.quoting == CsvQuoting::kAllTexts ? " --quote-all" : ""));
    const DumpOptions o = {.form = DumpForm::kCsv,
                           .delimiter = c.delimiter,
                           .quote_all = c.quoting == CsvQuoting::kAllTexts};
    EXPECT_EQ(dump(db.bytes(), o).out, c.csv);
    DumpOptions header = o;
    header.output = SpillOutput::kHeaderLine;
    EXPECT_EQ(dump(db.bytes(), header).out, c.csv.substr(0, c.csv.find('\n') + 1));
  }
  // An empty text is a value, quoted; a line of one empty text is "".
  const std::vector<TestField> one = {testsupport::text_field("Only", 0)};
  DbBuilder single;
  single.fields(one).data(0, DataBody(one).bytes());
  EXPECT_EQ(dump(single.bytes(), {.form = DumpForm::kCsv, .quote_all = true}).out,
            "\"Only\"\r\n\"\"\r\n");
}

TEST(CsvJsonWriter, JsonLinesHoldTypedValues) {
  EXPECT_EQ(dump(sample_database(), {.form = DumpForm::kJson}).out,
            "{\"Name\":\" Jos\xC3\xA9, \\\"P\\\" \",\"Call time\":\"09:05\","
            "\"Birthday\":\"1994-07-05\",\"Private\":true,\"Home\":true,"
            "\"Note\":\"two\\u000d\\u000alines, \\\"quoted\\\" \\u0001\xC3\xA9\",\"Gap\":null}\n"
            "{\"Name\":\"Ada\",\"Call time\":null,\"Birthday\":null,\"Private\":false,"
            "\"Home\":false,\"Note\":null,\"Gap\":null}\n");
}

TEST(CsvJsonWriter, ValuesThatCouldBeMistaken) {
  // Keys that a load would take for one field (equal, or equal but for the
  // case of letters) keep their full names; a record of one empty field is
  // not a blank line; hours past 99 and months past 12 keep their digits.
  const std::vector<TestField> fields = {
      testsupport::text_field("&Home", 0), testsupport::text_field("H&ome", 2),
      testsupport::text_field("Work", 4), testsupport::text_field("&Call", 6),
      testsupport::text_field("C&ALL", 8)};
  DbBuilder db;
  db.fields(fields).data(0, DataBody(fields).text(2, "x").bytes());
  EXPECT_EQ(dump(db.bytes(), {.form = DumpForm::kJson}).out,
            "{\"&Home\":\"\",\"H&ome\":\"\",\"Work\":\"x\",\"&Call\":\"\",\"C&ALL\":\"\"}\n");

  const std::vector<TestField> one = {testsupport::text_field("Only", 0)};
  DbBuilder single;
  single.fields(one).data(0, DataBody(one).bytes());
  EXPECT_EQ(dump(single.bytes(), {.form = DumpForm::kCsv}).out, "Only\r\n\"\"\r\n");

  EXPECT_EQ(iso_time_text(0), "00:00");
  EXPECT_EQ(iso_time_text(23 * 60 + 59), "23:59");
  EXPECT_EQ(iso_time_text(0x7FFF), "546:07");
  EXPECT_EQ(iso_date_text({255, 255, 0}), "2155-256-01");
  std::string s;
  append_json_string(s, std::string("\0\x1F\x7F\\/", 5));
  EXPECT_EQ(s, "\"\\u0000\\u001f\x7F\\\\/\"");
}

// escape_json, run in a buffer of exactly the room it may use (a write
// past it is a heap overflow under ASan), writes what the bytewise one
// writes: for every byte at every place of texts around the block sizes,
// and for texts crowded with escapes.
TEST(CsvJsonWriter, JsonEscapeMatchesTheBytewiseOne) {
  auto expect_as_reference = [](const std::string& text) {
    std::vector<char> want(kJsonRoomPerByte * text.size() + kJsonSlack);
    std::vector<char> room(want.size());
    const std::size_t expected = escape_json_bytewise(text, want.data());
    ASSERT_EQ(std::string(room.data(), escape_json(text, room.data())),
              std::string(want.data(), expected));
  };
  for (std::size_t length : {1, 15, 16, 17, 31, 32, 33, 47, 48, 49}) {
    for (std::size_t at = 0; at < length; ++at) {
      for (int b = 0; b < 256; ++b) {
        std::string text(length, 'a');
        text[at] = static_cast<char>(b);
        expect_as_reference(text);
        if (HasFatalFailure()) return;
      }
    }
  }
  std::mt19937 random(14);
  const std::string alphabet("\"\\\n\r\t\x01\x1f\x7f\xc3\xa9 a", 12);
  for (int round = 0; round < 300; ++round) {
    std::string text(random() % 200, 'x');
    const unsigned density = random() % 4;
    for (char& c : text) {
      c = random() % 4 < density ? alphabet[random() % alphabet.size()]
                                 : static_cast<char>('a' + random() % 26);
    }
    expect_as_reference(text);
    if (HasFatalFailure()) return;
  }
}

// double_quotes, in a buffer of exactly its room, writes what the bytewise
// one writes and counts the line ends the bytewise count finds, given the
// value whole or in two pieces: a quote, CR or LF at every place of values
// around the block sizes, and values crowded with them.
TEST(CsvJsonWriter, QuoteDoublingMatchesTheBytewiseOne) {
  auto expect_as_reference = [](const std::string& v, std::size_t cut) {
    std::vector<char> want(2 * v.size() + kCsvSlack);
    std::vector<char> room(want.size());
    const std::size_t expected = double_quotes_bytewise(v, want.data());
    LineEndCount count;
    const std::string_view whole(v);
    const std::size_t first = double_quotes(whole.substr(0, cut), room.data(), count);
    const std::size_t written =
        first + double_quotes(whole.substr(cut), room.data() + first, count);
    ASSERT_EQ(std::string(room.data(), written), std::string(want.data(), expected));
    ASSERT_EQ(count.ends, line_ends_bytewise(v)) << "cut at " << cut;
  };
  for (std::size_t length : {1, 15, 16, 17, 31, 32, 33, 47, 48, 49}) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const char* stop : {"\"", "\n", "\r", "\r\n"}) {
        std::string v(length, 'a');
        v.replace(at, 1, stop);
        for (std::size_t cut : {std::size_t{0}, at + 1, length / 2}) {
          expect_as_reference(v, std::min(cut, v.size()));
          if (HasFatalFailure()) return;
        }
      }
    }
  }
  std::mt19937 random(15);
  const char stops[] = {'"', '\r', '\n'};
  for (int round = 0; round < 300; ++round) {
    std::string v(random() % 200, 'x');
    const unsigned density = random() % 4;
    for (char& c : v) {
      c = random() % 4 < density ? stops[random() % 3] : static_cast<char>('a' + random() % 26);
    }
    expect_as_reference(v, v.empty() ? 0 : random() % v.size());
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(line_ends_bytewise("a\r\nb\rc\n\r"), 4);
}

// add_line_ends, given a text whole or in pieces cut anywhere (between a
// CR and its LF too), counts what the bytewise count finds: texts longer
// than its counters hold, crowded with CR and LF.
TEST(CsvJsonWriter, LineEndsCountAsTheBytewiseCount) {
  std::mt19937 random(17);
  const char stops[] = {'\r', '\n', 'x'};
  for (int round = 0; round < 200; ++round) {
    std::string text(random() % 9000, 'x');
    const unsigned density = random() % 4;
    for (char& c : text) {
      if (random() % 4 < density) c = stops[random() % 3];
    }
    LineEndCount count;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t piece = std::min<std::size_t>(text.size() - at, random() % 5000);
      add_line_ends(std::string_view(text).substr(at, piece), count);
      at += piece;
    }
    ASSERT_EQ(count.ends, line_ends_bytewise(text)) << round;
  }
}

// The one-pass writers of the CSV and JSON pieces, every fast one in a
// buffer of exactly its room, write what the bytewise ones write, and the
// bytewise ones what a conversion by to_utf8 followed by the bytewise
// quote doubling or JSON escaping writes, in sets of two- and three-byte
// forms and bytes they do not define: every byte at every place of texts
// around the block sizes, and texts crowded with bytes to convert, double,
// escape or quote for.
TEST(CsvJsonWriter, PiecePassesMatchConversionAndEscaping) {
  // The bytes written, whether a byte the set does not define was met,
  // whether the text needs quotes and its line ends.
  using Pass = std::tuple<std::string, bool, bool, long>;
  // Nothing else of a pass is of use after a byte the set does not define.
  const auto pass = [](const std::vector<char>& out, const PieceRun& r, bool needs_quotes,
                       long ends) {
    if (r.undefined) return Pass{"", true, false, 0};
    return Pass{std::string(out.data(), r.written), false, needs_quotes, ends};
  };
  for (const char* name : {"ISO-8859-1", "CP1252", "KOI8-R"}) {
    SCOPED_TRACE(name);
    std::optional<Charset> set = Charset::open(name);
    ASSERT_TRUE(set);
    const std::unique_ptr<Utf8Pieces> csv = make_csv_pieces(set->utf8_forms());
    const std::unique_ptr<Utf8Pieces> json = make_json_pieces(set->utf8_forms());
    ASSERT_TRUE(csv && json);
    const auto expect_as_reference = [&](const std::string& text) {
      std::string utf8;
      const bool undefined = set->to_utf8(text, utf8).has_value();
      std::vector<char> want(kJsonRoomPerByte * utf8.size() + kJsonSlack);
      const char delimiter = text.size() % 2 == 0 ? ',' : '\t';
      // The bytewise passes.
      std::vector<char> room(kCsvRoomPerByte * text.size() + kPieceSlack);
      const CsvRun quoted = quote_pieces_bytewise(text, *csv, delimiter, room.data());
      const Pass expected_csv = pass(room, quoted.run, quoted.needs_quotes, quoted.line_ends);
      const std::size_t doubled = double_quotes_bytewise(utf8, want.data());
      if (!undefined) {
        ASSERT_EQ(std::get<0>(expected_csv), std::string(want.data(), doubled));
        ASSERT_EQ(quoted.needs_quotes,
                  utf8.find_first_of(std::string{delimiter, '"', '\r', '\n'}) != std::string::npos);
      }
      ASSERT_EQ(quoted.run.undefined, undefined);
      if (!undefined) {
        ASSERT_EQ(quoted.line_ends, line_ends_bytewise(text));
      }
      room.assign(kJsonRoomPerByte * text.size() + kPieceSlack, 0);
      const PieceRun escaped = escape_pieces_bytewise(text, *json, room.data());
      const Pass expected_json = pass(room, escaped, false, 0);
      if (!undefined) {
        ASSERT_EQ(std::get<0>(expected_json),
                  std::string(want.data(), escape_json_bytewise(utf8, want.data())));
      }
      ASSERT_EQ(escaped.undefined, undefined);
      // The fast ones.
      for (const NamedQuoter& fast : fast_quoters()) {
        if (std::string_view(fast.name) == "avx512" && csv->four_byte_forms) continue;
        std::vector<char> exact(kCsvRoomPerByte * text.size() + kPieceSlack);
        const CsvRun r = fast.quote(text, *csv, delimiter, exact.data());
        ASSERT_EQ(pass(exact, r.run, r.needs_quotes, r.line_ends), expected_csv) << fast.name;
      }
      for (const NamedJsonEscaper& fast : fast_json_escapers()) {
        std::vector<char> exact(kJsonRoomPerByte * text.size() + kPieceSlack);
        ASSERT_EQ(pass(exact, fast.escape(text, *json, exact.data()), false, 0), expected_json)
            << fast.name;
      }
    };
    for (std::size_t length : {1, 15, 17, 31, 32, 33, 63, 64, 65, 100, 128, 129}) {
      for (std::size_t at = 0; at < length; ++at) {
        for (int b = 0; b < 256; ++b) {
          std::string text(length, 'a');
          text[at] = static_cast<char>(b);
          expect_as_reference(text);
          if (HasFatalFailure()) return;
        }
      }
    }
    std::mt19937 random(16);
    const std::string alphabet("\"\\\n\r\t,;\x01\x1f\x7f ", 12);
    for (int round = 0; round < 2000; ++round) {
      std::string text(random() % 300, 'x');
      const unsigned density = random() % 5;
      for (char& c : text) {
        const unsigned kind = random() % 4;
        if (kind >= density) {
          c = static_cast<char>('a' + random() % 26);
        } else {
          c = kind == 0 ? static_cast<char>(0x80 + random() % 128)
                        : alphabet[random() % alphabet.size()];
        }
      }
      expect_as_reference(text);
      if (HasFatalFailure()) return;
    }
  }
}

// Fields Name (text) and Remark (note); one note, `note`, which the last of
// the DATA records (numbers and names) refers to.
std::string remarks_database(const std::string& note,
                             const std::vector<std::pair<std::uint16_t, std::string>>& names) {
  const std::vector<TestField> fields = {testsupport::text_field("Name", 0),
                                         testsupport::note_field("Remark", 2)};
  DbBuilder db;
  db.fields(fields).note(0, note);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::uint16_t remark = i + 1 == names.size() ? 0 : kNoNote;
    db.data(names[i].first, DataBody(fields).text(0, names[i].second).note(1, remark).bytes());
  }
  return db.bytes();
}

// Texts of which the pieces fit the output's room at once in CSV but not in
// JSON, and in neither, are written as any other.
TEST(CsvJsonWriter, LongTextsAreWrittenWhole) {
  for (std::size_t length : {30000, 60000}) {
    std::string note;
    for (int i = 0; note.size() < length; ++i) note += i % 3 == 0 ? "say \"\xE9\"\r\n" : "words ";
    note.resize(length);
    std::string utf8;
    ASSERT_FALSE(Charset::open("ISO-8859-1")->to_utf8(note, utf8));
    const std::string db = remarks_database(note, {{0, "Ada"}});
    std::string doubled(2 * utf8.size(), '\0');
    doubled.resize(double_quotes_bytewise(utf8, doubled.data()));
    EXPECT_EQ(dump(db, {.header_line = false, .form = DumpForm::kCsv}).out,
              "Ada,\"" + doubled + "\"\r\n");
    std::string escaped(kJsonRoomPerByte * utf8.size(), '\0');
    escaped.resize(escape_json_bytewise(utf8, escaped.data()));
    EXPECT_EQ(dump(db, {.form = DumpForm::kJson}).out,
              "{\"Name\":\"Ada\",\"Remark\":\"" + escaped + "\"}\n");
  }
}

TEST(CsvJsonWriter, BytesTheSetDoesNotDefineStopTheDump) {
  const std::string db =
      remarks_database("ok \x81", {{7, "fine \x80"}, {8, "bad \x81"}, {9, "ok"}});

  // In ISO-8859-1 every byte is a character; in CP1252 0x81 is none.
  EXPECT_EQ(dump(db, {.form = DumpForm::kCsv}).error, "");
  const Dump csv = dump(db, {.header_line = false, .form = DumpForm::kCsv, .charset = "CP1252"});
  EXPECT_EQ(csv.error,
            "tabspill: record 8, field 'Name': byte 0x81 is not a character of CP1252 (line 2 of "
            "the dump)");
  EXPECT_EQ(csv.out, "fine \xE2\x82\xAC,\r\n");
  EXPECT_EQ(dump(db, {.form = DumpForm::kJson, .charset = "CP1252"}).error,
            "tabspill: record 8, field 'Name': byte 0x81 is not a character of CP1252 (line 2 of "
            "the dump)");

  // The line of the dump counts the header line and the line ends inside
  // values as an editor does: LF, CR LF, a CR alone.
  const std::string lines = remarks_database("", {{0, "a\r\nb"}, {1, "c\rd\ne"}, {2, "bad \x81"}});
  EXPECT_EQ(dump(lines, {.form = DumpForm::kCsv, .charset = "CP1252"}).error,
            "tabspill: record 2, field 'Name': byte 0x81 is not a character of CP1252 (line 7 of "
            "the dump)");
  EXPECT_EQ(dump(lines, {.form = DumpForm::kJson, .charset = "CP1252"}).error,
            "tabspill: record 2, field 'Name': byte 0x81 is not a character of CP1252 (line 3 of "
            "the dump)");

  DbBuilder named;
  named.fields({testsupport::text_field("Re\x81mark", 0)});
  EXPECT_EQ(dump(named.bytes(), {.form = DumpForm::kJson, .charset = "CP1252"}).error,
            "tabspill: field 1: byte 0x81 of its name is not a character of CP1252");
  EXPECT_EQ(dump(db, {.form = DumpForm::kJson, .charset = "NO-SUCH-SET"}).error,
            "tabspill: unknown character set 'NO-SUCH-SET'");
  EXPECT_EQ(dump(db, {.form = DumpForm::kCsv, .charset = "UTF-16"}).error,
            "tabspill: character set 'UTF-16' is not one byte per ASCII character");
}

// CP1258 composes a letter and the combining mark after it into one
// character, which converts back to one byte: such texts stop the dump.
TEST(CsvJsonWriter, TextsThatDoNotConvertBackStopTheDump) {
  const std::string db = remarks_database(
      "e\xCC in a note", {{2, "\xC0 and A \xCC apart"}, {3, "xA\xCCy"}, {4, "ok"}});
  for (DumpForm form : {DumpForm::kCsv, DumpForm::kJson}) {
    const Dump d = dump(db, {.header_line = false, .form = form, .charset = "CP1258"});
    EXPECT_EQ(d.error,
              "tabspill: record 3, field 'Name': bytes 0x41 0xCC do not convert back to "
              "themselves in CP1258 (line 2 of the dump)");
    EXPECT_EQ(d.out, form == DumpForm::kCsv
                         ? "\xC3\x80 and A \xCC\x80 apart,\r\n"
                         : "{\"Name\":\"\xC3\x80 and A \xCC\x80 apart\",\"Remark\":null}\n{");
  }
  EXPECT_EQ(dump(remarks_database("e\xCC in a note", {{0, "ok"}}),
                 {.form = DumpForm::kJson, .charset = "CP1258"})
                .error,
            "tabspill: record 0, field 'Remark': bytes 0x65 0xCC do not convert back to "
            "themselves in CP1258 (line 1 of the dump)");

  DbBuilder named;
  named.fields({testsupport::text_field("N\xCC", 0), testsupport::text_field("Ya\xCC", 2)});
  EXPECT_EQ(dump(named.bytes(), {.form = DumpForm::kCsv, .charset = "CP1258"}).error,
            "tabspill: field 2: bytes 0x61 0xCC of its name do not convert back to themselves "
            "in CP1258");
}

}  // namespace
}  // namespace tab
