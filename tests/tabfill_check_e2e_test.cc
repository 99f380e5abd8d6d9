// The built tabfill --check, from outside: it fails exactly where a load
// fails and with the load's first message, reports every bad line, and
// leaves the database directory byte for byte as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e_run.h"
#include "testsupport/db_builder.h"
#include "testsupport/run_program.h"

namespace tab::testsupport {
namespace {

// Every file of a directory with its bytes.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  // The key is the bare file name, so the directory's own path plays no part in a comparison. The
  // listing covers this one directory and does not go down into others.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    files[entry.path().filename().string()] = read_file(entry.path().string());
  }
  return files;
}

// The line end is kept. Text without one gives an empty string: find returns npos, npos + 1 wraps
// to 0, and substr takes nothing.
std::string first_line(const std::string& text) {
  return text.substr(0, text.find('\n') + 1);
}

// `text` with every `dir` written as DIR.
std::string dir_as_dir(std::string text, const std::string& dir) {
  // Each search starts again from the front, and the loop ends because "DIR" cannot hold a
  // temporary directory's path. `dir` must not be empty, since an empty string is found every
  // time.
  for (std::size_t at; (at = text.find(dir)) != std::string::npos;)
    text.replace(at, dir.size(), "DIR");
  return text;
}

// Compares without printing the bytes of large files.
void expect_same_files(const std::map<std::string, std::string>& after,
                       const std::map<std::string, std::string>& before) {
  // The sizes catch a file that was added; the loop below catches one that was removed, renamed or
  // changed. Only both together show that the two snapshots are equal.
  EXPECT_EQ(after.size(), before.size());
  for (const auto& [name, bytes] : before) {
    auto it = after.find(name);
    EXPECT_TRUE(it != after.end() && it->second == bytes) << name << " changed or went";
  }
}

// The slots lie end to end: 2 bytes for a text, 2 for the time, 3 for the date, 2 for the category
// and 2 for the note, 11 in all. The sizes and offsets expected further down count on this. Input
// headers name the columns without the & and in any case, while messages quote the name as stored,
// such as '&Time'.
const std::vector<TestField> kFields = {text_field("&Name", 0), time_field("&Time", 2),
                                        date_field("&Date", 4), category_field("&Category", 7),
                                        note_field("N&ote", 9)};

// Gap is a field flagged as having no data, there for the case whose input names it as a column.
std::string book() {
  return DbBuilder().fields(kFields).field({11, 0, kNoDataFlag, 0, "Gap", {}}).bytes();
}

// Within a few records of 16 MiB: application records of 65000 bytes.
std::string nearly_full_book(int records) {
  // With its 6-byte header each record takes 65006 bytes. 257 of them make 16,706,542 bytes, which
  // leaves about 70,000 below 16 MiB (16,777,216); 260 make 16,901,560 and are past it before any
  // line is loaded.
  DbBuilder b;
  b.fields(kFields);
  const std::string big(65000, 'b');
  for (int i = 0; i < records; ++i) b.record(20, static_cast<std::uint16_t>(i), big);
  return b.bytes();
}

// `dir` must stay the first member: members are initialized in the order they are declared, and
// both paths are built from it.
struct Workspace {
  TempDir dir;
  std::string db = dir.file("book.db");
  std::string input = dir.file("in.txt");

  // Writes both files afresh and runs at once, so a test that needs a snapshot between the two
  // steps writes the files itself and calls run.
  RunResult fill(const std::string& database, const std::string& text,
                 std::vector<std::string> args) {
    write_file(db, database);
    write_file(input, text);
    return run(std::move(args));
  }
  // `args` holds the options alone; the database and the input go after them, in that order.
  RunResult run(std::vector<std::string> args) {
    args.push_back(db);
    args.push_back(input);
    return run_program(TABFILL_BIN, args);
  }
};

// Holds no expected result: the real load of the same files provides it.
struct Case {
  std::string name;
  std::string database;
  std::string input;
  std::vector<std::string> options = {};
  std::map<std::string, std::string> beside = {};  // more files beside the database
};

TEST(TabfillCheck, FailsExactlyWhereALoadFailsWithItsFirstMessage) {
  const std::string header = "name,time,date,category,note\n";
  const std::string good = header + "\"Ada\",0930,19151210,\"Work;Home\",\"a note\"\nBob,,,,\n";
  // One record with the number 32767, the largest a signed 16-bit number holds. Two cases use it,
  // alike except for -a, so that appending after that record and replacing it are both compared.
  DbBuilder full_numbers;
  full_numbers.fields(kFields).data(32767, DataBody(kFields).bytes());
  const Case cases[] = {
      {"good", book(), good},
      {"good, appending", book(), good, {"-a"}},
      {"header line only", book(), header},
      {"no header line", book(), "; only a comment\n"},
      {"unknown column", book(), "name,phone\n"},
      {"column without data", book(), "name,gap\nx,y\n"},
      {"bad time", book(), header + "a,2400,,,\n"},
      {"bad date", book(), header + "a,,19940231,,\nb,,20991301,,\n"},
      {"too many values", book(), header + "a,,,,,\n"},
      {"too few values", book(), header + "a,,\n"},
      {"unmatched quote", book(), header + "\"a,,,,\n"},
      {"bad escape", book(), header + "a\\xZZ,,,,\n"},
      {"too many categories", book(), header + "a,,,\"" + std::string(300, 'c') + "\",\n"},
      {"record too long", book(), header + std::string(65536, 'a') + ",,,,\n"},
      {"good CSV", book(), "Name,Time,Note\r\na,09:30,\"x\r\ny\"\r\n", {"--csv"}},
      {"CSV with a bad date", book(), "Name,Date\r\na,2026-02-30x\r\nb,1\r\n", {"--csv"}},
      {"CSV with an open quote", book(), "Name,Date\r\n\"a,\r\n", {"--csv"}},
      {"good JSON Lines", book(), "{\"Name\":\"a\",\"Time\":\"0930\"}\n", {"--json", "-a"}},
      {"JSON Lines with a bad line", book(), "{\"Name\":\"a\"}\n{\"Name\":\n", {"--json"}},
      {"CSV with a zero byte", book(), "Name\r\na\r\n" + std::string("b\0c\r\n", 5), {"--csv"}},
      {"JSON Lines with a zero byte", book(), "{\"Name\":\"b\\u0000c\"}\n", {"--json"}},
      {"CSV whose bytes would dump as others",
       book(),
       "Name\r\nA\xCC\x80\r\n",
       {"--csv", "--charset", "CP1258"}},
      {"a set of two bytes a character", book(), "", {"--json", "--charset", "UTF-16"}},
      {"world time database", DbBuilder('W').fields(kFields).bytes(), good},
      {"not a database", "not a database at all", good},
      {"no field definitions", DbBuilder().bytes(), good},
      {"record numbers used up, appending", full_numbers.bytes(), good, {"-a"}},
      {"record numbers used up, replacing", full_numbers.bytes(), good},
      {"past 16 MiB in the copy", nearly_full_book(260), header},
      {"a new file of the user's", book(), good, {}, {{"book.new", "my notes"}}},
      {"a backup of the user's", book(), good, {"-n"}, {{"book.bak", "my notes"}}},
      {"files of an earlier run",
       book(),
       good,
       {},
       {{"book.new", std::string(kSignature) + "cut"}, {"book.bak", book()}}},
      {"past 16 MiB in the input", nearly_full_book(257),
       header + "a,2400,,,\n" + std::string(65000, 'x') + ",,,,\n" + std::string(65000, 'y') +
           ",,,,\n" + std::string(65000, 'z') + ",,,,\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two directories, because a load changes its own while the check has to start from the same
    // untouched files.
    Workspace load, check;
    for (const auto& [name, bytes] : c.beside) {
      write_file(load.dir.file(name), bytes);
      write_file(check.dir.file(name), bytes);
    }
    const RunResult loaded = load.fill(c.database, c.input, c.options);
    std::vector<std::string> check_options = c.options;
    // The load runs without -q. The check needs it for the success branch below, which allows the
    // summary and no other line.
    check_options.insert(check_options.begin(), {"--check", "-q"});
    write_file(check.db, c.database);
    write_file(check.input, c.input);
    // Taken after every file is in place and before the program starts, so any difference comes
    // from the check.
    const auto before = snapshot(check.dir.path());
    const RunResult checked = check.run(check_options);
    expect_same_files(snapshot(check.dir.path()), before);
    // A program killed by a signal has no exit status worth comparing. The directory is compared
    // before this, since a failed ASSERT leaves the whole test and not just this case.
    ASSERT_FALSE(checked.signaled);
    EXPECT_EQ(checked.exit_status, loaded.exit_status) << checked.err;
    if (loaded.exit_status == 0) {
      // The summary alone.
      EXPECT_TRUE(checked.err.ends_with(" would be loaded, 0 lines refused\n")) << checked.err;
      // The first line end is also the last character, so there is exactly one line.
      EXPECT_EQ(checked.err.find('\n'), checked.err.size() - 1) << checked.err;
    } else {
      // The check goes on after its first message where the load stops, so only its first line is
      // compared, with the whole of the load's output. The two runs have different directories,
      // hence DIR in both.
      EXPECT_EQ(dir_as_dir(first_line(checked.err), check.dir.path()),
                dir_as_dir(loaded.err, load.dir.path()));
    }
  }
}

TEST(TabfillCheck, ReportsEveryBadLine) {
  const std::string header = "name,time,date,category,note\n";
  // Two names of 130 characters and no closing quote, which the input line adds. The first name
  // would fit alone; the second makes the list too long, so the line is refused after a name that
  // could have been taken.
  const std::string many_categories = "\"" + std::string(130, 'c') + ";" + std::string(130, 'd');
  const struct {
    std::string name;
    std::string database;
    std::string input;
    std::string err;
    int status;
    std::vector<std::string> form = {};
  } cases[] = {
      {"no bad line", book(), header + "a,0930,,Work,\n; comment\nb,,,,x\n", check_summary(4, 2, 0),
       0},
      {"one bad line", book(), header + "a,0960,,,\nb,,,,\n",
       "tabfill(2): 0960 is not a valid time (field '&Time')\n" + check_summary(3, 1, 1), 1},
      // A refused line adds no category: the long name of the last line
      // fits only without the first name of line 10.
      {"a bad line of every kind", book(),
       header + "good,,,,\n" + "a,2400,,,\n" + "b,,19000000,,\n" + "c,,,,,\n" + "d,,\n" +
           "\"e,,,,\n" + "f\\xZZ,,\"x,y\",,\n" + "g,,,Fine,\n" + "h,,," + many_categories +
           "\",\n" + std::string(65536, 'i') + ",,,,\n" + "j,,," + std::string(130, 'e') +
           ",note\\\ncontinued\n",
       "tabfill(3): 2400 is not a valid time (field '&Time')\n"
       "tabfill(4): 19000000 is not a valid date (field '&Date')\n"
       "tabfill(5): too many fields specified\n"
       "tabfill(6): not enough fields specified\n"
       "tabfill(7): unmatched \" marks\n"
       "tabfill(8): \\xZZ is not a valid escape\n"
       "tabfill(10): too many categories (field '&Category')\n"
       "tabfill(11): record of type 11 would be 65555 bytes long, more than 65535 (field "
       "'&Name')\n" +
           check_summary(13, 3, 8),
       1},
      // CSV: a quoted value over two lines, then a bad line of every kind;
      // the rest of a record whose quoted value goes on is dropped.
      {"CSV",
       book(),
       "Name,Time,Date,Category,Note\r\ngood,09:30,2026-01-01,Work,\"two\r\nlines\"\r\n"
       "a,25:00,,,\r\nb,,2026-13-01,,\r\n\"c\"x,\"y\r\nz\",,,\r\n\"d\",,,\r\ne,,,,,\r\nok,,,,\r\n",
       "tabfill(4): 25:00 is not a valid time (field '&Time')\n"
       "tabfill(5): 2026-13-01 is not a valid date (field '&Date')\n"
       "tabfill(6): a value in \" marks goes on after its closing \"\n"
       "tabfill(8): not enough fields specified\n"
       "tabfill(9): too many fields specified\n" +
           check_summary(10, 2, 5),
       1,
       {"--csv"}},
      {"JSON Lines",
       book(),
       "{\"Name\":\"good\",\"Time\":\"09:30\",\"Date\":\"2026-01-01\",\"Note\":\"n\"}\n"
       "{\"Name\":\"a\",\"Time\":\"25:00\"}\n{\"Name\":true}\nnot json\n[1,2]\n"
       "{\"Name\":\"b\",\"Nothing\":\"x\"}\n\n{\"Name\":\"ok\"}\n",
       "tabfill(2): 25:00 is not a valid time (field '&Time')\n"
       "tabfill(3): the value of 'Name' is true or false, not a string, a number or null\n"
       "tabfill(4): invalid JSON: Problem while parsing an atom starting with the letter 'n'\n"
       "tabfill(5): the line is not a JSON object\n"
       "tabfill(6): can't match field 'Nothing'\n"
       "tabfill(8): warning: fields not in the input are stored empty: &Category\n" +
           check_summary(8, 2, 5),
       1,
       {"--json"}},
      {"JSON array",
       book(),
       "[\n  {\n    \"Name\": \"good\"\n  },\n  {\n    \"Name\": \"a\",\n"
       "    \"Time\": \"09:30:15\"\n  },\n"
       "  {\"Name\": \"b\", \"Date\": \"2026-01-01T00:00:00.000Z\"},\n"
       "  {\"Name\": 3.10, \"Nothing\": 1}\n]\n",
       "tabfill(5): 09:30:15 has seconds, a time field keeps minutes (field '&Time')\n"
       "tabfill(10): can't match field 'Nothing'\n"
       "tabfill(10): warning: fields not in the input are stored empty: &Category, N&ote\n" +
           check_summary(10, 2, 2),
       1,
       {"--json"}},
      {"a whole-file limit ends the check", nearly_full_book(257),
       header + "a,2400,,,\n" + std::string(65000, 'x') + ",,,,\n" + std::string(65000, 'y') +
           ",,,,\nb,,bad,,\n" + std::string(65000, 'z') + ",,,,\n",
       "tabfill(2): 2400 is not a valid time (field '&Time')\n"
       "tabfill(5): bad is not a valid date (field '&Date')\n"
       "tabfill(6): " +
           std::string("DIR/book.new") + " would pass 16 MiB (record of type 11 at offset " +
           std::to_string(199 + 257 * 65006 + 2 * 65019) + ")\n",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace r;
    std::vector<std::string> args = {"--check"};
    args.insert(args.end(), c.form.begin(), c.form.end());
    // fill gets a copy of `args`, so the paths it adds are not in the vector used again below.
    RunResult checked = r.fill(c.database, c.input, args);
    EXPECT_EQ(dir_as_dir(checked.err, r.dir.path()), c.err);
    EXPECT_EQ(checked.exit_status, c.status);
    // Read from standard input the same.
    RunOptions from_stdin;
    from_stdin.stdin_data = c.input;
    // Only the database is added this time; with no input path the program reads standard input.
    // The first run was a check too, so the database is still as it was written.
    args.push_back(r.db);
    RunResult piped = run_program(TABFILL_BIN, args, from_stdin);
    EXPECT_EQ(piped.err, checked.err);
  }
}

// The bad lines are 2 to 151 and each value differs, so a message that is dropped, repeated or out
// of order shows.
TEST(TabfillCheck, ShowsAHundredMessagesThenCountsTheRest) {
  std::string input = "name,time\n";
  std::string err;
  for (int i = 0; i < 150; ++i) {
    input += "x,99" + std::to_string(i) + "\n";
    if (i < 100) {
      err += "tabfill(" + std::to_string(i + 2) + "): 99" + std::to_string(i) +
             " is not a valid time (field '&Time')\n";
    }
  }
  // A good line after the hundredth message shows that the check still reads and counts to the
  // end.
  input += "ok,1200\n";
  // The count of the rest carries the number of the last line, 152, not that of the first refusal
  // left out, 102.
  err += "tabfill(152): 50 more lines refused\n" + check_summary(152, 1, 150);
  Workspace r;
  const RunResult checked = r.fill(book(), input, {"--check", "-q"});
  EXPECT_EQ(checked.err, err);
  EXPECT_EQ(checked.exit_status, 1);
  EXPECT_EQ(checked.out, "");
}

// With an old backup and a stale new file beside it, in every mode: the
// check writes, removes and renames nothing, and takes no lock that
// outlives it.
TEST(TabfillCheck, LeavesTheDirectoryAsItWas) {
  const std::string input = "name,date\na,20260101\nb,2026\n";
  // --check stands before and after the other options, and -an joins two in one word. The first
  // entry spells out its type because the loop deduces the element type from it; the plain braces
  // then convert to that.
  for (std::vector<std::string> options : {std::vector<std::string>{"--check"},
                                           {"-a", "--check"},
                                           {"--check", "-n"},
                                           {"-an", "--check"}}) {
    SCOPED_TRACE(::testing::PrintToString(options));
    Workspace r;
    write_file(r.dir.file("book.bak"), DbBuilder().fields(kFields).note(0, "old").bytes());
    // The signature at the start marks it as a new file left by an earlier run, not one of the
    // user's own.
    write_file(r.dir.file("book.new"), std::string(kSignature) + "cut short");
    write_file(r.db, book());
    write_file(r.input, input);
    const auto before = snapshot(r.dir.path());
    options.insert(options.end(), {"-q", r.db, r.input});
    const RunResult checked = run_program(TABFILL_BIN, options);
    EXPECT_EQ(checked.err,
              "tabfill(3): 2026 is not a valid date (field '&Date')\n" + check_summary(3, 1, 1));
    EXPECT_EQ(checked.exit_status, 1);
    expect_same_files(snapshot(r.dir.path()), before);
    // A real load in the same directory has to get as far as the bad date, which a lock left by
    // the check would prevent. It comes after the comparison because a load may change the
    // directory.
    EXPECT_EQ(run_program(TABFILL_BIN, {r.db, r.input}).err,
              "tabfill(3): 2026 is not a valid date (field '&Date')\n");
  }
}

}  // namespace
}  // namespace tab::testsupport
