// Writes the seed corpus of a fuzz target: make_corpus <target> <dir>.
// Every seed is made by the database builder (and, for texts, by the
// dumper itself), so the fuzzers start from realistic files: every field
// type, notes, deleted and application-specific records, index tables,
// escapes, wrapped lines and the usual kinds of damage.
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "common/output.h"
#include "dumper/record_stream.h"
#include "dumper/spill_run.h"
#include "format/bytes.h"
#include "format/error.h"
#include "format/field.h"
#include "format/layout.h"
#include "testsupport/db_builder.h"
#include "testsupport/memory_dump.h"

namespace {

using namespace tab;
using namespace tab::testsupport;

using Seeds = std::vector<std::pair<std::string, std::string>>;

// Indices passed to DataBody are positions in fs, so the calls below depend on the order of
// every_type_fields().
std::string every_type_database() {
  const auto fs = every_type_fields();
  DbBuilder db;
  db.fields(fs);
  db.category("A;B;Work");
  db.viewpoint();
  // The note holds a control byte, CR LF, a backslash and a quote, so its dump has to go through
  // the escapes.
  db.note(7, "n\x01\r\nx\\\"");
  // Times are minutes since midnight: 23 * 60 + 59 is 1439, the last minute of a day. Field 12
  // refers to the note numbered 7 above.
  db.data(0, DataBody(fs)
                 .flag(0, true)
                 .text(2, "three")
                 .text(3, "")
                 .text(4, "five, with comma")
                 .text(5, "tab\there")
                 .text(6, "\xE9\xFF\x7F")
                 .text(7, "A;B")
                 .time(8, 23 * 60 + 59)
                 .date(9, 2099, 12, 31)
                 .choice(11)
                 .note(12, 7)
                 .bytes());
  // The absent values: no time, no date and kNoNote, which differ from zero values.
  db.data(1, DataBody(fs).flag(1, true).no_time(8).no_date(9).choice(10).note(12, kNoNote).bytes());
  // Midnight and 1900-01-01 are the smallest values (the year is held as its distance from 1900),
  // and must not be taken for absent ones. Note 3 is not in this database, so the reference leads
  // nowhere.
  db.data(2, DataBody(fs).time(8, 0).date(9, 1900, 1, 1).note(12, 3).bytes());
  return db.bytes();
}

std::string notes_database() {
  const std::vector<TestField> fs = {text_field("name", 0), note_field("note", 2)};
  DbBuilder db;
  db.fields(fs);
  // Two notes carry number 3 and the first is deleted. Record 0 refers to 3, so a lookup has to
  // consider the flag as well as the number.
  db.note(3, "first\nline\xE9", kDeletedFlag);
  db.note(3, "later duplicate");
  // The explicit length 8 keeps "here" in the note; built from the literal alone, the string would
  // end at the zero byte after "cut".
  db.note(4, std::string("cut\0here", 8));
  db.note(5, std::string(300, 'n'));
  db.data(0, DataBody(fs).text(0, "a").note(1, 3).bytes());
  // Note 9 is added last, behind the index record, so finding it takes a scan that goes on past
  // the index.
  db.data(1, DataBody(fs).text(0, "b").note(1, 9).bytes());
  db.data(2, DataBody(fs).text(0, "c").note(1, 4).bytes());
  db.data(3, DataBody(fs).text(0, "d").note(1, 5).bytes());
  db.index(4).note(9, "behind the index");
  return db.bytes();
}

std::string wrap_database() {
  // The slots lie back to back: the text takes 2 bytes, the date 3 (2 to 4) and the time 2 (5 and
  // 6), which puts "more" at 7.
  const std::vector<TestField> fs = {text_field("text", 0), date_field("date", 2),
                                     time_field("time", 5), text_field("more", 7)};
  DbBuilder db;
  db.fields(fs);
  // The lengths here vary where a line break falls: 66 plain characters followed by a date, then
  // 200, which need several lines if wrapped at a usual width.
  db.data(0, DataBody(fs).text(0, std::string(66, 'x')).date(1, 1994, 7, 5).no_time(2).bytes());
  db.data(1, DataBody(fs).text(0, std::string(200, 'y')).no_date(1).time(2, 9 * 60 + 5).bytes());
  // Line feeds and backslashes need escapes, so a wrap may come up next to an escape but must not
  // split it. A continuation is itself a backslash, which the run of 90 backslashes makes easy to
  // confuse.
  db.data(2, DataBody(fs)
                 .text(0, std::string(68, '\n'))
                 .date(1, 2000, 2, 29)
                 .time(2, 12 * 60)
                 .text(3, std::string(90, '\\'))
                 .bytes());
  return db.bytes();
}

std::string damaged_values_database() {
  // Fixed slots run up to offset 14. The last field is spelled out by hand to get a time with
  // kIndirectFlag, a combination the other fields here do not have.
  const std::vector<TestField> fs = {text_field("text", 0),
                                     flag_field("flag", 2, 1),
                                     time_field("time", 4),
                                     date_field("date", 6),
                                     choice_field("c", 9, 1),
                                     note_field("note", 10),
                                     {kFieldTime, 12, kIndirectFlag, 0, "itime", {}}};
  // An intact body to start from. The poke stores 2 in the word at offset 12, the slot of "itime",
  // which no builder call fills.
  const std::string full =
      DataBody(fs).text(0, "x").no_time(2).no_date(3).note(5, kNoNote).poke_u16(12, 2).bytes();
  DbBuilder db;
  db.fields(fs);
  // Four bytes cover just the text and flag slots, and the text slot holds a value beyond the end
  // of the body. The time slot at 4 and all later ones are absent.
  db.data(0, std::string("\x0d\x00\x01\x00", 4));
  // Two bytes hold the text slot alone, again with a value past the end.
  db.data(1, std::string("\xF0\x00", 2));
  // The intact body without its last byte, next to the intact one in record 3 for contrast.
  db.data(2, full.substr(0, full.size() - 1));
  db.data(3, full);
  db.data(4, "");
  return db.bytes();
}

std::string tabfill_style_database() {
  // What the loader writes: records numbered from 0, a CATEGORY record, an
  // INDEX record and the type first table behind it.
  const auto fs = example_fields();
  DbBuilder db;
  db.fields(fs);
  db.viewpoint();
  db.note(0, "loaded note");
  db.data(0,
          DataBody(fs).text(0, "Loaded").text(3, "Work").no_time(4).no_date(5).note(10, 0).bytes(),
          kWrittenStatus);
  // Keep the order and sizes from here on: indexed_tabfill_style_database() counts back from the
  // end over the table and the 20 index entries, and cut_before_index_database() also over "Work"
  // and its zero byte.
  db.category("Work");
  db.index(20);
  // Added as bare bytes, with no record header, which is why the offset arithmetic subtracts one
  // header and not two.
  db.raw(std::string(kTypeFirstTableSize, '\0'));
  return db.bytes();
}

// The same with its header naming its index table; and the offset of that.
std::pair<std::string, std::size_t> indexed_tabfill_style_database() {
  std::string db = tabfill_style_database();
  // Start of the INDEX record's header: the file size less the table, the 20 entries and that
  // header. The 20 must match the count given to db.index().
  const std::size_t index_at =
      db.size() - kTypeFirstTableSize - kRecordHeaderSize - 20 * kIndexEntrySize;
  // Overwrites four header bytes in place; the size stays the same, so index_at remains valid.
  put_u32(db.data() + kIndexOffsetOffset, static_cast<std::uint32_t>(index_at));
  return {db, index_at};
}

// Cut at the record boundary before the CATEGORY record ("Work" and its
// zero byte): the records after the cut are lost, though no record is cut
// short.
std::string cut_before_index_database() {
  const auto [db, index_at] = indexed_tabfill_style_database();
  // The header still names index_at, which now lies past the end of the file.
  return db.substr(0, index_at - kRecordHeaderSize - 5);
}

// Cut 3 bytes into the record header of the INDEX record.
std::string cut_record_header_database() {
  const auto [db, index_at] = indexed_tabfill_style_database();
  return db.substr(0, index_at + 3);
}

std::string many_fields_database() {
  std::vector<TestField> fs;
  // Three choices share each byte: c0, c1 and c2 use byte 0 with the values 0, 1 and 2, and c119
  // uses byte 39 with 2. The value 0 is also what an untouched byte holds.
  for (int i = 0; i < 120; ++i) fs.push_back(choice_field("c" + std::to_string(i), i / 3, i % 3));
  DbBuilder db;
  db.fields(fs).data(0, DataBody(fs).choice(2).choice(5).bytes());
  return db.bytes();
}

std::string record_kinds_database() {
  const std::vector<TestField> fs = {text_field("name", 0)};
  DbBuilder db;
  // Record types other than the ones the builder has named calls for, one of them with an empty
  // body.
  db.fields(fs).record(20, 0, "x").record(25, 0, "y").record(14, 0, "").record(0, 3, "zero");
  db.data(0, DataBody(fs).text(0, "gone").bytes(), kDeletedFlag);
  db.data(1, DataBody(fs).text(0, "kept").bytes(), kWrittenStatus);
  // These two definitions come after the DATA records, whose bodies were built from fs alone and
  // so have no slots for them. The first is deleted; the second has 10 extra bytes.
  db.field({2, 2, kIndirectFlag, 0, "deleted def", {}}, kDeletedFlag);
  db.field({2, 4, kIndirectFlag, 0, "long def", std::string(10, 'e')});
  return db.bytes();
}

// Serves both the dumper and the copy target. Each name becomes a file name, so names must be
// unique.
Seeds databases() {
  Seeds s;
  const std::string example = example_database();
  s.emplace_back("example", example);
  s.emplace_back("every-type", every_type_database());
  s.emplace_back("notes", notes_database());
  s.emplace_back("wrap", wrap_database());
  s.emplace_back("damaged-values", damaged_values_database());
  s.emplace_back("tabfill-style", tabfill_style_database());
  s.emplace_back("cut-before-index", cut_before_index_database());
  s.emplace_back("cut-record-header", cut_record_header_database());
  s.emplace_back("many-fields", many_fields_database());
  s.emplace_back("record-kinds", record_kinds_database());
  s.emplace_back("empty", DbBuilder().bytes());
  s.emplace_back("world-time", DbBuilder('W').fields({text_field("City", 0)}).bytes());
  s.emplace_back("appointments", DbBuilder('2').fields({time_field("At", 0)}).bytes());
  s.emplace_back("wrong-version", DbBuilder().header_byte(10, 1).header_byte(11, 2).bytes());
  s.emplace_back("signature-only", std::string(kSignature));
  for (std::size_t cut : {40, 100, 200, 300}) {
    // A cut at or past the end would only repeat the whole example under another name.
    if (cut < example.size())
      s.emplace_back("example-cut" + std::to_string(cut), example.substr(0, cut));
  }
  DbBuilder bad;
  // The literal is split because "\x00a" would read as the single escape 0x0A. Length 4 takes in
  // the literal's own terminating zero.
  bad.fields({text_field("name", 0)})
      .data(0, std::string("\x03\x00"
                           "a",
                           4));
  // The final 3 is passed explicitly, although the body is empty. Record 2 follows so that a
  // reader has something to reach after it.
  bad.record(kTypeData, 1, "", 0, 3).data(2, "zz");
  s.emplace_back("bad-length", bad.bytes());
  return s;
}

// The dump of a database, as the loader's input.
std::string dumped(const std::string& db, DumpOptions o = {}) {
  // The options are a copy, so switching warnings off does not affect the caller.
  o.warnings = false;
  const testsupport::MemoryDump d = testsupport::dump_in_memory(o, db);
  // Throwing ends the run through main's handler. texts() is complete before its first seed is
  // written, so a failed dump leaves no partial set of texts.
  if (!d.error.empty()) throw Error(d.error);
  return d.out;
}

// Texts for the example database: its own dumps, and lines that use every
// part of the text format, good and bad.
Seeds texts() {
  const std::string example = example_database();
  Seeds s;
  s.emplace_back("dump", dumped(example));
  s.emplace_back("dump-wrapped", dumped(example, {.wrap = true}));
  s.emplace_back("dump-raw", dumped(example, {.raw_8bit = true}));
  s.emplace_back("dump-no-notes", dumped(example, {.note_fields = false}));
  // Seven columns, which the rows using this header are measured against. Case and '&' vary on
  // purpose, as names are matched without regard to them.
  const std::string header = "Name,company,\"&Phone\",Category,\"Call time\",Birthday,Note\n";
  // \x41\x4a spells "AJ" in hex and \101 is "A" in octal. The last value has a backslash before a
  // line feed, a continuation, so it joins to "xy".
  s.emplace_back(
      "escapes",
      header + "\"a\\\"b\",\\x41\\x4a,\\101\\n\\r,\"Work;Home\",930,19940705,\"x\\\ny\"\n");
  s.emplace_back("comments-crlf",
                 "; a comment\r\n\r\n" + header + "\r\n;another\nab\"c,d\"e,,,,,\r\n");
  s.emplace_back("quotes-in-the-middle", "Name,Company\na,\"b,c\",d\nx\"y,z\",w\n");
  // One continuation stands in a plain value and ends in LF, the other in a quoted value and ends
  // in CR LF.
  s.emplace_back("continuation", "Name,Note\nab\\\ncd,\"long\\\r\n note\"\n");
  // Hour 24, 31 February, a time with a colon and a date of four digits.
  s.emplace_back("bad-times-dates", header + "a,b,c,d,2400,19940231,\na,b,c,d,12:30,2100,\n");
  // Two values, then eight, for seven columns.
  s.emplace_back("too-few-too-many", header + "a,b\na,b,c,d,e,f,g,h\n");
  s.emplace_back("unknown-field", "Name,Nope\n");
  s.emplace_back("no-data-field", "Name,Separator\n");
  s.emplace_back("unmatched-quote", "Name\n\"abc\n");
  s.emplace_back("bad-hex", "Name\n\\xZZ\n");
  s.emplace_back("flags-choices", "Private,Favourite,Home,Work\n0,1,,x\n1,0,0,1\n,,1,1\n");
  std::string many_categories = "Category\n";
  // Each line names two categories, and "x" recurs in all of them, so the 40 lines bring 41
  // different names: cat0 to cat39, and x.
  for (int i = 0; i < 40; ++i) many_categories += "\"cat" + std::to_string(i) + ";x\"\n";
  s.emplace_back("many-categories", many_categories);
  s.emplace_back("long-note", "Name,Note\nn,\"" + std::string(3000, 'q') + "\"\n");
  s.emplace_back("empty", "");
  s.emplace_back("blank-lines-only", "\n\n;\n");
  // The UTF-8 forms, which the target loads as CSV and as JSON Lines too.
  s.emplace_back("dump-csv", dumped(example, {.form = DumpForm::kCsv}));
  s.emplace_back("dump-json", dumped(example, {.form = DumpForm::kJson}));
  // Starts with the UTF-8 byte order mark. The doubled quotes stand for a,"b"; a line break sits
  // inside a quoted value, and the last row has text after a closing quote.
  s.emplace_back("csv-quotes",
                 "\xEF\xBB\xBFName,Note\r\n\"a,\"\"b\"\"\",\"two\r\nlines\"\r\n\"x\"y,\r\n");
  // Numbers, a string and null stand in for field values; one line is an array instead of an
  // object, and the last holds a bare 0xE9, which is not valid UTF-8.
  s.emplace_back("json-types",
                 "{\"Name\":\"Jos\\u00e9\",\"Private\":1,\"Call time\":\"9:05\",\"Note\":null}\n"
                 "{\"Home\":\"true\",\"Birthday\":19940705}\n[]\n{\"Name\":\"caf\xE9\"}\n");
  // JSON in its other shapes, and the value forms other programs write.
  s.emplace_back("json-array",
                 "[\n  {\"Name\": \"a\", \"Call time\": \"09:30:00\"},\n  {\"Name\": 3.10}\n]\n");
  s.emplace_back("json-pretty",
                 "{\n  \"Name\": \"a\",\n  \"Birthday\": \"1994-07-05T00:00:00.000Z\"\n}\n"
                 "{\n  \"Private\": \"Yes\"\n}\n");
  // 9:30 PM is 21:30 and 12:00:00 AM is midnight, so the hour cannot be taken as written.
  s.emplace_back("csv-value-forms",
                 "Name,Call time,Birthday,Private\na,9:30 PM,1994-07-05 00:00:00,True\n"
                 "b,12:00:00 AM,,no\nc,09:30:15,,1.0\n");
  return s;
}

// Inputs of the round-trip target: bytes that drive the builder. A fixed
// pseudo-random sequence of several lengths, and a few hand-picked ones.
Seeds builder_inputs() {
  Seeds s;
  // The fixed start makes each run write the same files. x carries over from seed to seed, so
  // seeds of equal length still differ.
  std::uint32_t x = 12345;
  for (int i = 0; i < 24; ++i) {
    std::string b;
    // Lengths go 16, 32, 64, 128, 256, 512 and start over, giving four seeds of each.
    const std::size_t n = 16u << (i % 6);
    for (std::size_t k = 0; k < n; ++k) {
      x = x * 1103515245u + 12345u;
      // Takes bits 16 to 23, since the lowest bits of such a generator repeat after a few steps.
      b.push_back(static_cast<char>(x >> 16));
    }
    // The first byte chooses append, wrap, raw and note options.
    b[0] = static_cast<char>(i % 16);
    // With i % 16 in front, the first 16 seeds cover all combinations of the four option bits, and
    // the other eight repeat 0 to 7.
    s.emplace_back("random-" + std::to_string(i), b);
  }
  s.emplace_back("zeros", std::string(64, '\0'));
  // The first byte is 1 here too, so this seed runs in append mode.
  s.emplace_back("ones", std::string(64, '\x01'));
  s.emplace_back("all-bytes", [] {
    std::string b;
    for (int i = 0; i < 256; ++i) b.push_back(static_cast<char>(i));
    return b;
  }());
  return s;
}

void write_seed(const std::string& dir, const std::string& name, const std::string& bytes) {
  write_file(dir + "/" + name, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: make_corpus <target> <dir>\n", stderr);
    return 1;
  }
  const std::string target = argv[1], dir = argv[2];
  try {
    if (target == "dumper") {
      // The first byte chooses the options; 0 is the default set.
      for (const auto& [name, db] : databases()) write_seed(dir, name, std::string(1, '\0') + db);
      const std::string example = example_database();
      // 9 sets bits 0 and 3 of the option byte, one for each option in the name.
      write_seed(dir, "example-no-header-quiet", "\x09" + example);
      write_seed(dir, "example-no-notes", "\x02" + example);
      write_seed(dir, "example-raw", "\x04" + example);
    } else if (target == "copy") {
      // The first byte chooses append mode (bit 0).
      for (const auto& [name, db] : databases()) {
        // The prefix is built with a count because the literal "\0" would count as an empty string
        // and add no byte.
        write_seed(dir, name, std::string(1, '\0') + db);
        write_seed(dir, name + "-append", std::string(1, '\1') + db);
      }
    } else if (target == "text") {
      // No option byte here: the whole seed is the text.
      for (const auto& [name, text] : texts()) write_seed(dir, name, text);
    } else if (target == "roundtrip") {
      for (const auto& [name, bytes] : builder_inputs()) write_seed(dir, name, bytes);
    } else {
      // Reached before any seed is made, so a mistyped target writes nothing.
      std::fprintf(stderr, "make_corpus: unknown target %s\n", target.c_str());
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_corpus: %s\n", e.what());
    return 1;
  }
  return 0;
}
