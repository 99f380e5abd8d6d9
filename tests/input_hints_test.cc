/*
 * Checks the extra advice tabfill adds to its messages when the input looks like another format,
 * holds no records, was swapped with the database, or doubles its quotes. The advice is a text to
 * append, and it is empty whenever the evidence is not clear. Inputs are mostly strings in memory,
 * and refusals are compared as whole messages through error_of, which gives an empty string when
 * nothing is thrown. The argument check works on real files, since it needs an open descriptor and
 * a path.
 */
#include "loader/run/input_hints.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "common/fd.h"
#include "format/charset.h"
#include "format/error.h"
#include "loader/input/json_reader.h"
#include "loader/input/line_reader.h"
#include "testsupport/db_builder.h"
#include "testsupport/error_of.h"
#include "testsupport/memory_io.h"
#include "testsupport/run_program.h"

namespace tab {
namespace {

// A separator is suggested only if splitting at it yields names that map to the fields, without
// regard to case or to the & in field names. "Name;Call time\tNote" fails because splitting at ';'
// leaves "Call time\tNote", which is no field. An unknown, repeated or empty piece also rules the
// hint out. JSON is recognised by its opening brace or bracket instead.
TEST(HeaderLineHint, NamesTheFormTheHeaderLineIsIn) {
  const auto fields = testsupport::field_defs({testsupport::text_field("&Name", 0),
                                               testsupport::time_field("Call &time", 2),
                                               testsupport::note_field("N&ote", 4)});
  const std::string json = " (the input looks like JSON: use --json)";
  const std::string semicolons = " (the columns are separated by ';': use --csv --delimiter ';')";
  const std::string tabs = " (the columns are separated by tabs: use --csv --delimiter tab)";
  struct Case {
    std::vector<std::string> names;
    long line;
    std::string hint;
  } cases[] = {
      // No header line: empty only when not even a blank line came first.
      {{}, 0, " (the input is empty)"},
      {{}, 3, ""},
      {{"{Name:Ada", "Phone:1}"}, 1, json},
      {{"["}, 1, json},
      {{"Name;Call time;Note"}, 1, semicolons},
      {{"Name;call TIME", "note"}, 1, semicolons},
      {{"Name\tCall time\tNote"}, 2, tabs},
      {{"Name;Call time\tNote"}, 1, ""},
      // Pieces that would not map give no hint.
      {{"Name;Phone"}, 1, ""},
      {{"Name;Name"}, 1, ""},
      {{"Name;"}, 1, ""},
      {{"Phone"}, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names.empty() ? "no names" : c.names[0]);
    EXPECT_EQ(header_line_hint(fields, {c.names, c.names.size()}, c.line), c.hint);
  }
}

// A JSON input without objects is refused when its reading ends; the other
// forms have a header line, whose absence map_columns refuses.
TEST(RefuseIfNoRecords, JsonWithoutObjects) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "tabfill(0): no field mappings found (the input is empty)"},
      {"[]\n", "tabfill(1): no field mappings found (the input holds no JSON object)"},
      {" [\n\n]", "tabfill(3): no field mappings found (the input holds no JSON object)"},
      {"\n\n", "tabfill(2): no field mappings found (the input holds no JSON object)"},
  };
  for (const auto& [input, message] : cases) {
    SCOPED_TRACE(input);
    StringSource source(input);
    JsonReader reader(source, "input", *Charset::open("ISO-8859-1"));
    // The reader must reach its end first, since the number in the message is the count of lines
    // read by then. A last line without a newline counts too: " [\n\n]" gives 3.
    ASSERT_FALSE(reader.read_line());
    EXPECT_EQ(testsupport::error_of([&] { refuse_if_no_records(InputForm::kJson, reader); }),
              message);
    EXPECT_EQ(testsupport::error_of([&] { refuse_if_no_records(InputForm::kCsv, reader); }), "");
  }
}

TEST(SwappedArgumentsHint, OnlyWhereTheInputIsTheDatabase) {
  testsupport::TempDir dir;
  const std::string db = dir.file("book.db"), text = dir.file("in.txt");
  testsupport::write_file(
      db, testsupport::DbBuilder().fields({testsupport::text_field("Name", 0)}).bytes());
  testsupport::write_file(text, "Name\nAda\n");
  const Fd text_fd(::open(text.c_str(), O_RDONLY | O_CLOEXEC));
  const Fd db_fd(::open(db.c_str(), O_RDONLY | O_CLOEXEC));
  const std::string hint = " (the database comes first: tabfill DATABASE INPUT)";
  // The first argument is the file opened as the database, the second the name given for the
  // input. The hint needs the first not to be a database and the second to be one. A missing file
  // or a directory as input just gives no hint, so the original error can still be reported.
  EXPECT_EQ(swapped_arguments_hint(text_fd.get(), db), hint);
  EXPECT_EQ(swapped_arguments_hint(text_fd.get(), text), "");
  EXPECT_EQ(swapped_arguments_hint(text_fd.get(), std::nullopt), "");
  EXPECT_EQ(swapped_arguments_hint(text_fd.get(), dir.file("missing")), "");
  EXPECT_EQ(swapped_arguments_hint(text_fd.get(), dir.path()), "");
  // A database of another version is a database: its own message says so.
  EXPECT_EQ(swapped_arguments_hint(db_fd.get(), db), "");
}

TEST(ReadingInput, WarnsOnceOfTheFirstDoubledQuote) {
  const std::string warning =
      "tabfill(4): warning: line 2: a doubled quote, as CSV writes it: for CSV use --csv\n";
  const auto read_all = [](LineReader& reader) {
    while (reader.read_line()) {
    }
  };
  {
    StringSource source("Name\n\"Jos \"\"Pepe\"\"\"\n\"a\"\"b\"\nc\n");
    LineReader reader(source, "in");
    StringOutput warn;
    reading_input(reader, warn, [&] { read_all(reader); });
    EXPECT_EQ(warn.text(), warning);
  }
  {
    // A refusal after it is thrown on, after the warning.
    StringSource source("Name\n\"a\"\"b\"\nc\n\"d\n");
    LineReader reader(source, "in");
    StringOutput warn;
    EXPECT_EQ(
        testsupport::error_of([&] { reading_input(reader, warn, [&] { read_all(reader); }); }),
        "tabfill(4): unmatched \" marks");
    EXPECT_EQ(warn.text(), warning);
  }
  {
    // An empty quoted value is also two quotes in a row, but it is valid native text and must not
    // set off the warning, whether alone on its line or after a comma.
    StringSource source("Name\n\"\"\n\"a\",\"\"\n");
    LineReader reader(source, "in");
    StringOutput warn;
    reading_input(reader, warn, [&] { read_all(reader); });
    EXPECT_EQ(warn.text(), "");
  }
}

}  // namespace
}  // namespace tab
