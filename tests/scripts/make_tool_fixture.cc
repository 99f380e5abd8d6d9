// Writes the database that the round trips through other programs start
// from, and an empty copy of it to load their output into:
//   make_tool_fixture [--tab-separated] <database file> <empty database file>
//
// The records hold the values such programs are known to change: letters
// beyond ASCII, commas and quotes, a note of several lines, leading zeros,
// texts that look like numbers, formulas or flags, flags and choices set
// and clear, times and dates at their limits and empty. The texts are
// ISO-8859-1, the default character set of the dumps.
//
// Kept out on purpose, since the programs themselves lose them: a CR in a
// text (a spreadsheet drops it from a cell), a text longer than 32,767
// characters (an xlsx cell ends there), and a text column whose every
// value is a number (DuckDB, detecting types, reads it as numbers and
// writes 3.10 as 3.1 and 1e5 as 100000.0).
//
// With --tab-separated, the texts hold no quote and no line end either:
// tab-separated values have no quoting, so Miller's TSV writes a line end
// inside a value as the two characters \n and reads a quote as a
// character, and sqlite3's .mode tabs writes every value as it is.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "testsupport/db_builder.h"

namespace {

using tab::testsupport::DataBody;
using tab::testsupport::DbBuilder;

// Slots: texts hold 16-bit offsets; the date takes three bytes; the byte
// flag one; the choices share the byte at 16.
std::vector<tab::testsupport::TestField> fixture_fields() {
  using namespace tab::testsupport;
  return {
      text_field("&Name", 0),
      text_field("&Code", 2),
      text_field("&Company", 4),
      category_field("C&ategory", 6),
      time_field("Call &time", 8),
      date_field("&Birthday", 10),
      flag_field("&Private", 13, 0x01, tab::kFieldFlagByte),
      flag_field("&Favourite", 14, 0x8000, tab::kFieldFlagWord),
      choice_field("&Home", 16, 1),
      choice_field("&Work", 16, 2),
      note_field("&Note", 18),
  };
}

enum { kName, kCode, kCompany, kCategory, kTime, kBirthday, kPrivate, kFav, kHome, kWork, kNote };

DbBuilder empty_database() {
  DbBuilder db;
  db.fields(fixture_fields());
  return db;
}

std::string fixture_database(bool tab_separated) {
  const auto fs = fixture_fields();
  DbBuilder db = empty_database();
  db.category("Work;Family;Friends");
  db.note(0, tab_separated ? "First line, with a comma; "
                             "and quotes on the second; "
                             "caf\xE9 cr\xE8me br\xFBl\xE9"
                             "e on the third."
                           : "First line, with a comma\n"
                             "and \"quotes\" on the second;\n"
                             "caf\xE9 cr\xE8me br\xFBl\xE9"
                             "e on the third.");
  db.note(1, "=SUM(A1:A3)");
  db.data(0, DataBody(fs)
                 .text(kName,
                       "Zo\xEB \xC6r\xF8sk\xF8"
                       "bing-M\xFCller")
                 .text(kCode, "007")
                 .text(kCompany,
                       tab_separated ? "Smith, Jones & Partners" : "Smith, Jones & \"Partners\"")
                 .text(kCategory, "Work;Friends")
                 .time(kTime, 0)
                 .date(kBirthday, 1900, 1, 1)
                 .flag(kPrivate, true)
                 .choice(kHome)
                 .note(kNote, 0)
                 .bytes());
  db.data(1, DataBody(fs)
                 .text(kName, "=1+2")
                 .text(kCode, "0123456789")
                 .text(kCompany, "")
                 .text(kCategory, "")
                 .time(kTime, 23 * 60 + 59)
                 .date(kBirthday, 2099, 12, 31)
                 .flag(kFav, true)
                 .choice(kWork)
                 .note(kNote, tab::kNoNote)
                 .bytes());
  db.data(2, DataBody(fs)
                 .text(kName, "1e5")
                 .text(kCode, "3.10")
                 .text(kCompany, "@risk; -1")
                 .text(kCategory, "Family")
                 .no_time(kTime)
                 .no_date(kBirthday)
                 .note(kNote, 1)
                 .bytes());
  db.data(3, DataBody(fs)
                 .text(kName,
                       "Stra\xDF"
                       "e \xA7 5 \xBD \xFF")
                 .text(kCode, "1/2")
                 .text(kCompany, "true")
                 .text(kCategory, "Friends")
                 .time(kTime, 9 * 60 + 5)
                 .date(kBirthday, 2000, 2, 29)
                 .flag(kPrivate, true)
                 .flag(kFav, true)
                 .note(kNote, tab::kNoNote)
                 .bytes());
  return db.bytes();
}

}  // namespace

int main(int argc, char** argv) {
  const bool tab_separated = argc == 4 && std::string(argv[1]) == "--tab-separated";
  if (argc != 3 + tab_separated) {
    std::fputs("usage: make_tool_fixture [--tab-separated] <database file> <empty database file>\n",
               stderr);
    return 1;
  }
  try {
    tab::testsupport::write_file(argv[1 + tab_separated], fixture_database(tab_separated));
    empty_database().write(argv[2 + tab_separated]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_tool_fixture: %s\n", e.what());
    return 1;
  }
  return 0;
}
