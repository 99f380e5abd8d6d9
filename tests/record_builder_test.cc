/*
 * Checks how lines of input values become the records of a database. Builder keeps the fields, the
 * offset for empty texts and the category list, and calls encode_body for the body of one DATA
 * record, which the tests compare with bytes built by DataBody or spelled out. The LoadRecords
 * tests go one level up: load_records pulls lines from a ListReader, numbers the records and hands
 * them to a RecordList. Refusals are compared by their whole message, line number included.
 */
#include "loader/records/record_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "format/error.h"
#include "testsupport/db_builder.h"
#include "testsupport/error_of.h"

namespace tab {
namespace {

using testsupport::DataBody;
using testsupport::TestField;

std::vector<InputValue> text_values(const std::vector<std::string>& texts) {
  std::vector<InputValue> values(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) values[i].set_text(texts[i], false);
  return values;
}

struct Builder {
  std::vector<TestField> field_list;
  std::vector<FieldDef> fields;
  std::size_t e = 0;
  CategoryList categories;

  explicit Builder(std::vector<TestField> s) : field_list(std::move(s)) {
    fields = testsupport::field_defs(field_list);
    // The offset follows from the slots, so `fields` must be filled first. It is the place of the
    // zero byte for empty texts, right behind the last slot: a two-byte text slot at 0 and a
    // one-byte flag at 2 give 3.
    e = empty_text_offset(fields);
    categories.close_if_empty();
  }
  // Value i goes to field i, so fewer values than fields leave the last fields without a column.
  // `notes` is brought to one number per value with kNoNote, and the fixed 4 is the input line
  // that refusals name, as in "tabfill(4): ".
  std::string encode_values(const std::vector<InputValue>& values,
                            std::vector<std::uint16_t> notes = {}) {
    std::vector<std::size_t> columns;
    for (std::size_t i = 0; i < values.size(); ++i) columns.push_back(i);
    notes.resize(values.size(), kNoNote);
    std::string body;
    encode_body(fields, e, columns, values, notes, categories, 4, body);
    return body;
  }
  // The values as the native text form hands them over: texts.
  std::string encode(const std::vector<std::string>& texts, std::vector<std::uint16_t> notes = {}) {
    return encode_values(text_values(texts), std::move(notes));
  }
  std::string error(const std::vector<std::string>& values) {
    return testsupport::error_of([&] { encode(values); });
  }
};

TEST(EncodeBody, EveryFieldKind) {
  Builder b({testsupport::text_field("name", 0),
             testsupport::text_field("phone", 2),
             testsupport::time_field("time", 4),
             testsupport::date_field("date", 6),
             testsupport::flag_field("priv", 10, 0x0001),
             testsupport::flag_field("fav", 10, 0x8000),
             testsupport::choice_field("home", 12, 1),
             testsupport::choice_field("work", 12, 2),
             testsupport::note_field("note", 14),
             testsupport::category_field("cat", 16),
             {11, 18, 0, 0, "nothing", {}}});
  EXPECT_EQ(b.e, 20u);
  // Some values are not stored as typed: "0930" becomes 9 * 60 + 30 = 570 minutes, the note field
  // stores its record number 5 and not "x", and "ignored" leaves no trace. 31 February passes, as
  // the day is not checked against its month.
  std::string body =
      b.encode({"Smith", "", "0930", "19940231", "yes", "0", "", "1", "x", "Work;Home;", "ignored"},
               {0, 0, 0, 0, 0, 0, 0, 0, 5});
  std::string expected = DataBody(b.field_list)
                             .text(0, "Smith")
                             .text(1, "")
                             .time(2, 570)
                             .date(3, 1994, 2, 31)
                             .flag(4, true)
                             .choice(7)
                             .note(8, 5)
                             .text(9, "Work;Home;")
                             .bytes();
  EXPECT_EQ(body, expected);
  EXPECT_EQ(b.categories.text(), ";Work;Home;");

  // Flags and choices are missing from the expected bytes because an empty value or "0" leaves
  // their bits zero. Times, dates and notes need a mark of their own.
  std::string empty = b.encode({"", "", "", "", "", "", "0", "", "", "", ""});
  EXPECT_EQ(empty, DataBody(b.field_list)
                       .text(0, "")
                       .text(1, "")
                       .no_time(2)
                       .no_date(3)
                       .note(8, kNoNote)
                       .text(9, "")
                       .bytes());
}

TEST(EncodeBody, FieldsNoColumnNamesReadBackEmpty) {
  // Zero bytes would not do for the time, date and note without a column: they would read as
  // midnight, 1 January 1900 and note 0.
  Builder b({testsupport::flag_field("flag", 0, 0x0001), testsupport::text_field("name", 2),
             testsupport::time_field("time", 4), testsupport::date_field("date", 6),
             testsupport::note_field("note", 9), testsupport::category_field("cat", 11),
             testsupport::choice_field("c", 13, 3)});
  // Only the first field has a column.
  EXPECT_EQ(b.encode({"1"}), DataBody(b.field_list)
                                 .flag(0, true)
                                 .text(1, "")
                                 .no_time(2)
                                 .no_date(3)
                                 .note(4, kNoNote)
                                 .text(5, "")
                                 .bytes());
}

TEST(EncodeBody, FlagValuesSetAndClearOnlyTheirMask) {
  Builder b({testsupport::flag_field("a", 0, 0x8001), testsupport::flag_field("b", 0, 0x0010)});
  // "no" sets a flag just as "yes" and "x" do; "0" clears it. The word is stored low byte first,
  // so 0x8001 | 0x0010 = 0x8011 gives the bytes 11 80. The third byte is the zero for empty texts.
  EXPECT_EQ(b.encode({"no", "yes"}), std::string("\x11\x80\0", 3));
  EXPECT_EQ(b.encode({"0", "x"}), std::string("\x10\x00\0", 3));
}

// A byte-sized flag (type 0, not indirect) owns one byte; the byte after it
// is the next slot or, as here, the zero byte at empty_text_offset that empty texts point
// at. Storing the flag as a word with a mask bit of the high byte wrote into
// that byte, so an empty text loaded as "\001".
TEST(EncodeBody, ByteSizedFlagStaysInItsByte) {
  // The mask 0x0101 has a bit in both bytes of a word, but the flag owns the byte at offset 2
  // alone. Offset 3 must stay zero whichever value is stored.
  Builder b({testsupport::text_field("t", 0), testsupport::flag_field("f", 2, 0x0101, 0)});
  ASSERT_EQ(b.e, 3u);
  for (const char* flag : {"1", "0"}) {
    SCOPED_TRACE(flag);
    const std::string body = b.encode({"", flag});
    ASSERT_EQ(body.size(), b.e + 1);
    EXPECT_EQ(body[b.e], '\0');
    EXPECT_EQ(read_text(b.fields[0], body), std::string_view());
    EXPECT_EQ(read_flag(b.fields[1], body), std::string(flag) == "1");
  }
}

// Choices of one data offset share a byte: two set with different values
// are refused, two of the same value store it. A flag in the byte changes
// it without making a choice its rival.
TEST(EncodeBody, ChoicesOfOneByte) {
  Builder b({testsupport::choice_field("Home", 0, 1), testsupport::choice_field("Work", 0, 2),
             testsupport::choice_field("Also home", 0, 1), testsupport::choice_field("Other", 1, 2),
             testsupport::flag_field("f", 0, 0x0080, 0)});
  struct Case {
    std::vector<std::string> values;
    std::string stored;  // the two choice bytes, when the line is taken
    std::string message;
  };
  // With Home, Work and Also home all set, the refusal names the first two that clash. Other sits
  // in byte 1 and is no rival of theirs. In the row that stores 81, the "0" for Work does not undo
  // the 1 of Home, and the flag adds 0x80.
  const Case cases[] = {
      {{"1", "1", "", "", ""},
       "",
       "tabfill(4): fields 'Home' and 'Work' are choices of one byte: set only one"},
      {{"", "1", "1", "", ""},
       "",
       "tabfill(4): fields 'Work' and 'Also home' are choices of one byte: set only one"},
      {{"1", "1", "1", "1", ""},
       "",
       "tabfill(4): fields 'Home' and 'Work' are choices of one byte: set only one"},
      {{"1", "", "1", "", ""}, std::string("\x01\0", 2), ""},
      {{"", "1", "", "1", ""}, std::string("\x02\x02", 2), ""},
      {{"1", "0", "", "", "1"}, std::string("\x81\0", 2), ""},
      {{"", "", "", "", ""}, std::string("\0\0", 2), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values[0] + "," + c.values[1] + "," + c.values[2] + "," + c.values[3]);
    // A refused line makes encode throw, so the stored bytes are looked at just when no message
    // came.
    EXPECT_EQ(b.error(c.values), c.message);
    if (c.message.empty()) {
      EXPECT_EQ(b.encode(c.values).substr(0, 2), c.stored);
    }
  }
}

TEST(EncodeBody, InvalidTimesAndDates) {
  Builder b({testsupport::time_field("t", 0), testsupport::date_field("d", 2)});
  // 12:30 is 750 minutes, 0x02EE, stored low byte first as EE 02. A date takes one byte each for
  // the year since 1900 and for month and day counted from 0: 2099-12-31 gives 199, 11 and 30,
  // that is C7 0B 1E.
  EXPECT_EQ(b.encode({"12:30", "2099-12-31"}).substr(0, 5), std::string("\xEE\x02\xC7\x0B\x1E", 5));
  struct Case {
    std::string time, date, message;
  };
  // Years just outside 1900 to 2099 are refused. A space and a plus sign may stand before a date,
  // but a space after a time is refused, and so is a time of spaces alone, which does not count as
  // empty.
  const Case cases[] = {
      {"2400", "", "tabfill(4): 2400 is not a valid time (field 't')"},
      {"1260", "", "tabfill(4): 1260 is not a valid time (field 't')"},
      {"-5", "", "tabfill(4): -5 is not a valid time (field 't')"},
      {"40000", "", "tabfill(4): 40000 is not a valid time (field 't')"},
      {"abc", "", "tabfill(4): abc is not a valid time (field 't')"},
      {"0930x", "", "tabfill(4): 0930x is not a valid time (field 't')"},
      {"", "20991231x", "tabfill(4): 20991231x is not a valid date (field 'd')"},
      {"", "18991231", "tabfill(4): 18991231 is not a valid date (field 'd')"},
      {"", "21000101", "tabfill(4): 21000101 is not a valid date (field 'd')"},
      {"", "19941301", "tabfill(4): 19941301 is not a valid date (field 'd')"},
      {"", "19940100", "tabfill(4): 19940100 is not a valid date (field 'd')"},
      {"", "99999999999", "tabfill(4): 99999999999 is not a valid date (field 'd')"},
      {"", " +20991231", ""},
      // A value whose spaces the message would hide is shown quoted.
      {"  ", "", "tabfill(4):    is not a valid time (field 't', value '  ')"},
      {"0930 ", "", "tabfill(4): 0930  is not a valid time (field 't', value '0930 ')"},
  };
  for (const Case& c : cases) EXPECT_EQ(b.error({c.time, c.date}), c.message) << c.time << c.date;
}

// Flags, times and dates a reader read are stored as they are, no time and
// no date as well.
TEST(EncodeBody, ValuesReadByTheReader) {
  Builder b({testsupport::time_field("t", 0), testsupport::date_field("d", 2),
             testsupport::flag_field("f", 5, 0x0001), testsupport::choice_field("c", 7, 3)});
  // Dates come in their stored form, so {94, 6, 4} is 5 July 1994. A choice takes a flag value too
  // and, when set, stores the value of its field, here 3.
  auto line = [](std::uint16_t minutes, std::array<std::uint8_t, 3> date, bool set) {
    std::vector<InputValue> values(4);
    values[0].set_time(minutes);
    values[1].set_date(date);
    values[2].set_flag(set);
    values[3].set_flag(set);
    return values;
  };
  EXPECT_EQ(
      b.encode_values(line(570, {94, 6, 4}, true)),
      DataBody(b.field_list).time(0, 570).date(1, 1994, 7, 5).flag(2, true).choice(3).bytes());
  EXPECT_EQ(b.encode_values(line(kNoTime, {kNoDateByte, kNoDateByte, kNoDateByte}, false)),
            DataBody(b.field_list).no_time(0).no_date(1).bytes());
}

// A reader of ready-made lines, one input line of comment before each, as
// any text form besides the comma-separated lines would hand them over.
class ListReader final : public ValueReader {
 public:
  explicit ListReader(std::vector<std::vector<std::string>> lines) : lines_(std::move(lines)) {}
  // The line number goes up by 2 per line, so the first is 2 and the second 4, as the refusals
  // below expect. count_ tells the full number of values even where values_ is cut at limit_, so
  // that a line with too many can be noticed.
  bool read_line() override {
    if (next_ == lines_.size()) return false;
    const std::vector<std::string>& line = lines_[next_++];
    line_ += 2;
    count_ = line.size();
    values_ =
        text_values({line.begin(), line.begin() + static_cast<long>(std::min(count_, limit_))});
    return true;
  }

 private:
  std::vector<std::vector<std::string>> lines_;
  std::size_t next_ = 0;
};

struct SunkRecord {
  RecordHeader header;
  std::string body;
};

// Keeps the records handed to it; with `fail_at`, the write of that record
// (counted from 1) fails as a writer's does, naming what failed alone.
class RecordList final : public RecordSink {
 public:
  explicit RecordList(std::size_t fail_at = 0) : fail_at_(fail_at) {}
  // load_records is to write the records of its lines and nothing more, so a call for the header,
  // its index entry or the finish fails the test.
  void write_header(const DatabaseHeader&) override { ADD_FAILURE() << "header written"; }
  void index_header_record() override { ADD_FAILURE() << "header indexed"; }
  void write_record(const RecordHeader& h, std::string_view body, std::string_view what) override {
    if (records.size() + 1 == fail_at_) throw Error(std::string(what));
    records.push_back({h, std::string(body)});
  }
  void finish(std::string_view) override { ADD_FAILURE() << "finished"; }

  std::vector<SunkRecord> records;

 private:
  std::size_t fail_at_;
};

TEST(LoadRecords, NotesBeforeTheirDataRecordNumberedOnFromTheCopiedOnes) {
  Builder b({testsupport::text_field("name", 0), testsupport::note_field("note", 2)});
  ListReader reader({{"a", "n1"}, {"b", ""}, {"c", "n2"}});
  RecordList sink;
  // {5, 2} are the first free numbers for notes and for data. Line b has an empty note, so it
  // writes no NOTE record and uses up no number: the notes get 5 and 6, the data records 2, 3 and
  // 4, and the next free numbers, 7 and 5, are returned.
  const RecordNumbers next =
      load_records(reader, b.fields, b.e, {0, 1}, b.categories, {5, 2}, sink);
  EXPECT_EQ(next.note, 7u);
  EXPECT_EQ(next.data, 5u);

  auto data = [&](const char* name, std::uint16_t note) {
    return DataBody(b.field_list).text(0, name).note(1, note).bytes();
  };
  const std::vector<std::tuple<std::uint8_t, std::uint16_t, std::string>> expected = {
      {kTypeNote, 5, "n1"}, {kTypeData, 2, data("a", 5)}, {kTypeData, 3, data("b", kNoNote)},
      {kTypeNote, 6, "n2"}, {kTypeData, 4, data("c", 6)},
  };
  ASSERT_EQ(sink.records.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& [type, number, body] = expected[i];
    const SunkRecord& r = sink.records[i];
    EXPECT_EQ(r.header.type, type);
    EXPECT_EQ(r.header.number, number);
    EXPECT_EQ(r.header.status, kWrittenStatus);
    // The length in the header counts the header itself.
    EXPECT_EQ(r.header.length, body.size() + kRecordHeaderSize);
    EXPECT_EQ(r.body, body);
  }
}

TEST(LoadRecords, RefusedLines) {
  struct Case {
    std::vector<std::vector<std::string>> lines;
    RecordNumbers next;
    std::string message;
    std::size_t write_fails_at = 0;  // the record whose write fails, from 1
  };
  // Number 32767 is still taken, so the load starting there fails at its second line. In the write
  // failure, line "a" has no note and writes one record, which makes the note of "b" the second.
  // The lengths add up: a note of 65530 bytes and a header of 6 make 65536; the DATA record has 6
  // bytes of slots, the zero for empty texts, texts of 601 and 65001 bytes with their ending
  // zeros, and the header, 65615 in all.
  const Case cases[] = {
      {{{"a", "", ""}, {"b"}}, {}, "tabfill(4): not enough fields specified"},
      {{{"a", "", "", "c"}}, {}, "tabfill(2): too many fields specified"},
      {{{"a", "", ""}, {"b", "", ""}},
       {0, 32767},
       "tabfill(4): record number 32768 of type 11 is above 32767"},
      {{{"a", "", "n"}}, {32768, 0}, "tabfill(2): record number 32768 of type 9 is above 32767"},
      // The sink names what failed; the line is the builder's to add.
      {{{"a", "", ""}, {"b", "", "n"}}, {}, "tabfill(4): can't write record", 2},
      // A record too long names the field of the note, or the field of the
      // longest value of the DATA record.
      {{{"a", "", std::string(65530, 'n')}},
       {},
       "tabfill(2): record of type 9 would be 65536 bytes long, more than 65535 (field 'note')"},
      {{{std::string(600, 'a'), std::string(65000, 'p'), ""}},
       {},
       "tabfill(2): record of type 11 would be 65615 bytes long, more than 65535 (field "
       "'phone')"},
      {{{std::string(65000, 'a'), std::string(600, 'p'), ""}},
       {},
       "tabfill(2): record of type 11 would be 65615 bytes long, more than 65535 (field "
       "'name')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Builder b({testsupport::text_field("name", 0), testsupport::text_field("phone", 2),
               testsupport::note_field("note", 4)});
    ListReader reader(c.lines);
    RecordList sink(c.write_fails_at);
    EXPECT_EQ(testsupport::error_of([&] {
                load_records(reader, b.fields, b.e, {0, 1, 2}, b.categories, c.next, sink);
              }),
              c.message);
  }
}

}  // namespace
}  // namespace tab
