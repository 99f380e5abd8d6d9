/*
 * Passes argument lists to parse_loader_command_line() and checks the LoaderOptions it returns or
 * the message of the Error it throws. Options and names may be mixed up to a "--"; the first name
 * is the database, the second the input, and a third is refused. Rules that join two options, such
 * as a delimiter needing --csv, hold whatever their order.
 */
#include <gtest/gtest.h>

#include "format/error.h"
#include "loader/run/command_line.h"
#include "testsupport/error_of.h"

namespace tab {
namespace {

TEST(LoaderCommandLine, OptionsAndNames) {
  // The three lists mean the same: letters may share one dash in either order, and options may
  // stand before, between or after the names. A lone "-" is passed over and does not count as a
  // name, or the last list would have four.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-a", "-n", "book.dat", "in.txt"},
        std::vector<std::string>{"book.dat", "-an", "in.txt"},
        std::vector<std::string>{"-", "book.dat", "-na", "in.txt", "-"}}) {
    LoaderOptions o = parse_loader_command_line(args);
    EXPECT_TRUE(o.append);
    EXPECT_FALSE(o.keep_backup);
    EXPECT_EQ(o.database, "book.dat");
    EXPECT_EQ(o.input, "in.txt");
  }
  LoaderOptions plain = parse_loader_command_line({"book.dat"});
  EXPECT_FALSE(plain.append);
  EXPECT_TRUE(plain.keep_backup);
  EXPECT_TRUE(plain.warnings);
  EXPECT_EQ(plain.unknown_names, UnknownNames::kRefuse);
  // No input name is nullopt, which is different from the empty name tested below.
  EXPECT_EQ(plain.input, std::nullopt);
  const LoaderOptions quiet = parse_loader_command_line({"-aq", "book.dat", "--skip-unknown"});
  EXPECT_TRUE(quiet.append);
  EXPECT_FALSE(quiet.warnings);
  EXPECT_EQ(quiet.unknown_names, UnknownNames::kSkip);
  // An empty name is a name (that cannot be opened), not standard input.
  EXPECT_EQ(parse_loader_command_line({"book.dat", ""}).input, "");
}

// Without --delimiter the field stays nullopt rather than taking a default character. Here
// --delimiter comes before --csv and is accepted, so whether --csv is there can be judged only
// after all arguments are read. The "\\t" is two characters, a backslash and a t, which the parser
// turns into one tab.
TEST(LoaderCommandLine, DelimiterOfTheCsv) {
  EXPECT_EQ(parse_loader_command_line({"--csv", "book.dat"}).delimiter, std::nullopt);
  const LoaderOptions o =
      parse_loader_command_line({"book.dat", "--delimiter", ";", "--check", "--csv", "in.csv"});
  EXPECT_EQ(o.delimiter, ';');
  EXPECT_TRUE(o.check);
  EXPECT_EQ(o.input, "in.csv");
  EXPECT_EQ(parse_loader_command_line({"--delimiter=\\t", "--csv", "book.dat"}).delimiter, '\t');
}

// After "--" every argument is a name, also one that begins with '-'.
TEST(LoaderCommandLine, DashesEndTheOptions) {
  // The "--check" after the dashes becomes the input name and leaves o.check false, while the "-a"
  // before them still works as an option.
  const LoaderOptions o = parse_loader_command_line({"-a", "--", "-x.db", "--check"});
  EXPECT_TRUE(o.append);
  EXPECT_FALSE(o.check);
  EXPECT_EQ(o.database, "-x.db");
  EXPECT_EQ(o.input, "--check");
}

// A repeated option is refused even if both values are equal, as with the two --charset=A. The
// third name is the one reported, so in "a -- b -n" it is "-n", which is a name after the dashes.
// A word with one dash that matches a long option gets a hint, where other unknown options are
// only named.
TEST(LoaderCommandLine, UsageErrors) {
  const struct {
    std::vector<std::string> args;
    std::string mistake;
  } cases[] = {
      {{}, "no database named"},
      {{"-a"}, "no database named"},
      {{"a", "b", "c"}, "one input file only: 'c'"},
      {{"a", "--", "b", "-n"}, "one input file only: '-n'"},
      {{"-x", "book.dat"}, "unknown option '-x'"},
      {{"book.dat", "-c"}, "unknown option '-c'"},
      {{"--chek", "book.dat"}, "unknown option '--chek'"},
      {{"-check", "book.dat"}, "unknown option '-check' (did you mean --check?)"},
      {{"--check", "book.dat", "--check"}, "--check given twice"},
      {{"--csv", "--csv", "book.dat"}, "--csv given twice"},
      {{"--json", "--csv", "book.dat"}, "--csv does not go with --json"},
      {{"--csv", "--charset=A", "--charset=A", "book.dat"}, "--charset given twice"},
      {{"--charset", "CP850", "book.dat"}, "--charset needs --csv or --json"},
      {{"book.dat", "--csv", "--charset"}, "--charset needs a value (--charset NAME)"},
      {{"--check=yes", "book.dat"}, "--check takes no value"},
      {{"--skip-unknown", "--skip-unknown", "book.dat"}, "--skip-unknown given twice"},
      // The delimiter is the CSV's, one byte that csv_delimiter() takes;
      // the quoting is the dump's.
      {{"--delimiter", ";", "book.dat"}, "--delimiter needs --csv"},
      {{"--json", "--delimiter", ";", "book.dat"}, "--delimiter needs --csv"},
      {{"--check", "--delimiter=tab", "book.dat"}, "--delimiter needs --csv"},
      {{"--csv", "book.dat", "--delimiter"}, "--delimiter needs a value (--delimiter C)"},
      {{"--csv", "--delimiter", "||", "book.dat"},
       "unknown delimiter '||' (tab, or one printable ASCII character other than \", the digits, - "
       "and :)"},
      {{"--csv", "--delimiter=\"", "book.dat"},
       "unknown delimiter '\"' (tab, or one printable ASCII character other than \", the digits, - "
       "and :)"},
      {{"--csv", "--delimiter", ":", "book.dat"},
       "unknown delimiter ':' (tab, or one printable ASCII character other than \", the digits, - "
       "and :)"},
      {{"--csv", "--quote-all", "book.dat"}, "unknown option '--quote-all'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // The whole text is compared: the mistake on the first line, then the usage and the help hint,
    // which are the same for every mistake. A change to the usage line has to be made here too.
    EXPECT_EQ(testsupport::error_of([&] { parse_loader_command_line(c.args); }),
              "tabfill: " + c.mistake +
                  "\nusage: tabfill [-anq] [--skip-unknown] <database file> [<input file>]\nTry "
                  "'tabfill --help'.");
  }
}

}  // namespace
}  // namespace tab
