/*
 * Reads argument lists against a small made-up option table and checks what read_arguments makes
 * of them. The setters in the table write what was picked into a Picked, while names and a request
 * for help or version come back in ReadArguments; read() returns both together. Mistakes are
 * thrown, and their whole text is compared with what usage_message builds.
 */
#include "common/command_line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/error_of.h"

namespace tab {
namespace {

// A program of two letters and three long options, one with a value.
struct Picked {
  // Appended to, not set, so the order and the repeats of the letters show.
  std::string letters;
  std::string form;
  std::string set;  // the value of --set
};

constexpr Usage kUsage{"prog", "usage: prog [-ab] file"};

// -h, --help and --version are in neither table: the reader knows them by itself.
constexpr OptionLetter<Picked> kLetters[] = {
    {'a', [](Picked& p) { p.letters += 'a'; }},
    {'b', [](Picked& p) { p.letters += 'b'; }},
};

// The second text names the value in messages, and an empty one means the option takes none. --csv
// and --json share the third text, "form", which is what makes them exclude each other.
constexpr LongOption<Picked> kLongOptions[] = {
    {{"--csv", "", "form"}, [](Picked& p, const std::string&) { p.form = "csv"; }},
    {{"--json", "", "form"}, [](Picked& p, const std::string&) { p.form = "json"; }},
    {{"--set", "NAME"}, [](Picked& p, const std::string& v) { p.set = v; }},
};

struct Read {
  Picked picked;
  ReadArguments arguments;
};

// Each call starts from an empty Picked, so no case sees the options of another.
Read read(NamePlace place, const std::vector<std::string>& args) {
  Read r;
  r.arguments =
      read_arguments(OptionTable<Picked>{kUsage, place, kLetters, kLongOptions}, args, r.picked);
  return r;
}

std::string usage_message(const std::string& mistake) {
  return "prog: " + mistake + "\nusage: prog [-ab] file\nTry 'prog --help'.";
}

TEST(CommandLineReader, ValueApartOrAfterAnEqualsSign) {
  struct Case {
    std::vector<std::string> args;
    std::string set;
    std::vector<std::string> names;
  } cases[] = {
      {{"--set", "UTF-8", "db"}, "UTF-8", {"db"}},
      {{"--set=UTF-8", "db"}, "UTF-8", {"db"}},
      {{"--set=a=b"}, "a=b", {}},
      {{"--set", "--csv", "db"}, "--csv", {"db"}},  // the next argument, whatever it is
      {{"--set", "-a"}, "-a", {}},
  };
  // Only the first '=' divides name from value, so "--set=a=b" sets "a=b". The empty form proves
  // that a "--csv" standing after --set was taken as its value and not also read as an option.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Read r = read(NamePlace::kAnywhere, c.args);
    EXPECT_EQ(r.picked.set, c.set);
    EXPECT_EQ(r.picked.form, "");
    EXPECT_EQ(r.arguments.names, c.names);
  }
}

// With kAnywhere, options are still read after the name "x". A lone "-" adds neither a letter nor
// a name, and what follows "--" is a name even if it looks like an option.
TEST(CommandLineReader, LettersGroupAndRepeatAndDashesEndTheOptions) {
  const Read r = read(NamePlace::kAnywhere, {"-ab", "x", "-", "-a", "--csv", "--", "-b", "--json"});
  EXPECT_EQ(r.picked.letters, "aba");
  EXPECT_EQ(r.picked.form, "csv");
  EXPECT_EQ(r.arguments.names, (std::vector<std::string>{"x", "-b", "--json"}));
  EXPECT_EQ(r.arguments.info, InfoRequest::kNone);

  // The first "--" ends the options and is dropped; the second comes after a name and is kept as
  // one.
  const Read first = read(NamePlace::kAfterOptions, {"-a", "--", "-x.db", "--", "y"});
  EXPECT_EQ(first.arguments.names, (std::vector<std::string>{"-x.db", "--", "y"}));
  EXPECT_EQ(read(NamePlace::kAfterOptions, {"", "x"}).arguments.names,
            (std::vector<std::string>{"", "x"}));  // an empty argument is a name
}

// Arguments after the request are not looked at, so the unknown "--cvs" and "-z" raise no error
// here. After "--" the text "--help" is a plain name and requests nothing.
TEST(CommandLineReader, HelpAndVersionEndTheReading) {
  struct Case {
    std::vector<std::string> args;
    InfoRequest info;
  } cases[] = {
      {{"--help", "--cvs"}, InfoRequest::kHelp},         {{"-h"}, InfoRequest::kHelp},
      {{"-ah", "x", "y", "z"}, InfoRequest::kHelp},      {{"-ha"}, InfoRequest::kHelp},
      {{"x", "--version", "-z"}, InfoRequest::kVersion}, {{"--", "--help"}, InfoRequest::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(read(NamePlace::kAnywhere, c.args).arguments.info, c.info);
  }
}

// Letters may repeat, but a long option may not, in either way of writing its value. Giving --csv
// twice is reported as a repeat, although it also shares a form with itself. An empty value counts
// as a missing one. With kAfterOptions, even --help is refused once a name has been read.
TEST(CommandLineReader, MistakesSayWhatIsWrong) {
  struct Case {
    NamePlace place;
    std::vector<std::string> args;
    std::string mistake;
  } cases[] = {
      {NamePlace::kAnywhere, {"--cvs", "x"}, "unknown option '--cvs'"},
      {NamePlace::kAnywhere, {"--cs=1", "x"}, "unknown option '--cs=1'"},
      {NamePlace::kAnywhere, {"--HELP"}, "unknown option '--HELP'"},
      {NamePlace::kAnywhere, {"-abc"}, "unknown option '-c'"},
      {NamePlace::kAnywhere, {"-hc"}, "unknown option '-c'"},  // the group is read whole
      {NamePlace::kAnywhere, {"-csv"}, "unknown option '-csv' (did you mean --csv?)"},
      {NamePlace::kAnywhere, {"-set=x"}, "unknown option '-set=x' (did you mean --set=x?)"},
      {NamePlace::kAnywhere, {"-help"}, "unknown option '-help' (did you mean --help?)"},
      {NamePlace::kAnywhere, {"--csv", "--csv"}, "--csv given twice"},
      {NamePlace::kAnywhere, {"--set=a", "--set", "b"}, "--set given twice"},
      {NamePlace::kAnywhere, {"--json", "x", "--csv"}, "--csv does not go with --json"},
      {NamePlace::kAnywhere, {"--csv=yes"}, "--csv takes no value"},
      {NamePlace::kAnywhere, {"--version=1"}, "--version takes no value"},
      {NamePlace::kAnywhere, {"x", "--set"}, "--set needs a value (--set NAME)"},
      {NamePlace::kAnywhere, {"--set", "", "x"}, "--set needs a value (--set NAME)"},
      {NamePlace::kAnywhere, {"--set="}, "--set needs a value (--set NAME)"},
      {NamePlace::kAfterOptions, {"x", "-a"}, "options come before the database: '-a'"},
      {NamePlace::kAfterOptions, {"x", "--"}, "options come before the database: '--'"},
      {NamePlace::kAfterOptions, {"x", "--help"}, "options come before the database: '--help'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(testsupport::error_of([&] { read(c.place, c.args); }), usage_message(c.mistake));
  }
}

// The line break inside the argument must not split the first line: lines() keeps three entries,
// although the joined text would break into four.
TEST(CommandLineReader, UsageMessageIsThreeLines) {
  try {
    usage_fail(kUsage, "unknown option '--a\nb'");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.lines(),
              (std::vector<std::string>{"prog: unknown option '--a\nb'", "usage: prog [-ab] file",
                                        "Try 'prog --help'."}));
  }
}

}  // namespace
}  // namespace tab
