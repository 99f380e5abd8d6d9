/*
 * Feeds argument lists to parse_dumper_command_line and checks either the DumpOptions it returns
 * or the text of the error it raises. Accepted lists cover the spelling of options, the end of
 * options and the values they set. Refused lists pin the exact message, and many hold more than
 * one mistake or conflict, so they also fix which one is reported. The survey option has a test of
 * its own, because it combines with the others under its own rules.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dumper/command_line.h"
#include "format/error.h"
#include "testsupport/error_of.h"

namespace tab {
namespace {

// Letters may share one dash or stand apart, in either order, and a lone "-" among the options is
// passed over, not taken as the database name. The settings that -n and -q do not touch are
// checked too, so that a letter cannot change a neighbour's option unnoticed.
TEST(DumperCommandLine, OptionGroupsAreEquivalent) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-nq", "a.dat"}, std::vector<std::string>{"-n", "-q", "a.dat"},
        std::vector<std::string>{"-", "-qn", "a.dat"},
        std::vector<std::string>{"-q", "-", "-n", "a.dat"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const DumpOptions o = parse_dumper_command_line(args);
    EXPECT_FALSE(o.header_line);
    EXPECT_FALSE(o.warnings);
    EXPECT_TRUE(o.note_fields);
    EXPECT_FALSE(o.raw_8bit);
    EXPECT_FALSE(o.wrap);
    EXPECT_EQ(o.database, "a.dat");
  }
}

TEST(DumperCommandLine, DelimiterAndQuoteAllShapeTheCsv) {
  const DumpOptions comma = parse_dumper_command_line({"--csv", "a.dat"});
  // Without --delimiter the option stays empty instead of holding a comma, so a delimiter that was
  // asked for can be told from none.
  EXPECT_EQ(comma.delimiter, std::nullopt);
  EXPECT_FALSE(comma.quote_all);
  const DumpOptions semicolon =
      parse_dumper_command_line({"--quote-all", "--delimiter", ";", "--csv", "-q", "a.dat"});
  EXPECT_EQ(semicolon.delimiter, ';');
  EXPECT_TRUE(semicolon.quote_all);
  EXPECT_EQ(semicolon.database, "a.dat");
  // The word "tab" stands for the tab character, and the value may follow an equals sign as well
  // as come as the next argument. This list also shows that --header is accepted together with
  // --csv.
  EXPECT_EQ(parse_dumper_command_line({"--header", "--csv", "--delimiter=tab", "a.dat"}).delimiter,
            '\t');
}

TEST(DumperCommandLine, DashesEndTheOptions) {
  // Without the "--", a name such as "-x.db" would be read as a group of option letters and
  // refused.
  const DumpOptions o = parse_dumper_command_line({"-q", "--", "-x.db"});
  EXPECT_FALSE(o.warnings);
  EXPECT_EQ(o.database, "-x.db");
}

// The first line of the usage message says what is wrong; an option that
// does not apply is named with the one it does not apply to.
TEST(DumperCommandLine, UsageErrors) {
  // Where several rules are broken, the expected text fixes which one wins: --fields with --header
  // and -n blames --header, not --fields. In a group such as -nqz only the unknown letter is
  // named. An option that takes a value consumes the next argument whatever it is, so "--delimiter
  // a.dat" complains about the delimiter 'a.dat' and not about a missing database. Repeating an
  // option is refused even when both values are the same.
  const struct {
    std::vector<std::string> args;
    std::string mistake;
  } cases[] = {
      {{}, "no database named"},
      {{"-n"}, "no database named"},
      {{"--"}, "no database named"},
      {{"a.dat", "b.dat"}, "one database only: 'b.dat'"},
      {{"--", "a.dat", "-n"}, "one database only: '-n'"},
      {{"a.dat", "-n"}, "options come before the database: '-n'"},
      {{"-x", "a.dat"}, "unknown option '-x'"},
      {{"-nqz", "a.dat"}, "unknown option '-z'"},
      {{"--cvs", "a.dat"}, "unknown option '--cvs'"},
      {{"--csv", "--json", "a.dat"}, "--json does not go with --csv"},
      {{"--charset", "CP850", "--csv", "--charset=CP437", "a.dat"}, "--charset given twice"},
      {{"--json", "--json", "a.dat"}, "--json given twice"},
      {{"--bom", "--csv", "--bom", "a.dat"}, "--bom given twice"},
      {{"--fields", "--fields", "a.dat"}, "--fields given twice"},
      {{"--charset", "CP850", "a.dat"}, "--charset needs --csv or --json"},
      {{"--json", "--bom", "a.dat"}, "--bom needs --csv"},
      {{"--bom", "a.dat"}, "--bom needs --csv"},
      {{"--csv", "-s", "a.dat"}, "-s does not go with --csv"},
      {{"-w", "--json", "a.dat"}, "-w does not go with --json"},
      {{"-n", "--json", "a.dat"}, "-n does not go with --json"},
      {{"--fields", "--csv", "a.dat"}, "--csv does not go with --fields"},
      {{"--fields", "--json", "--charset=CP850", "a.dat"}, "--charset does not go with --fields"},
      {{"--fields", "--bom", "a.dat"}, "--bom does not go with --fields"},
      {{"--fields", "-o", "a.dat"}, "-o does not go with --fields"},
      {{"--fields", "-w", "a.dat"}, "-w does not go with --fields"},
      {{"--fields", "-n", "a.dat"}, "-n does not go with --fields"},
      {{"-s", "--fields", "--json", "a.dat"}, "-s does not go with --json"},
      {{"--header", "-n", "a.dat"}, "-n does not go with --header"},
      {{"--fields", "--header", "-n", "a.dat"}, "-n does not go with --header"},
      {{"--header", "--json", "a.dat"}, "--json does not go with --header"},
      // The delimiter and the quoting are the CSV's; a delimiter is one
      // byte that csv_delimiter() takes.
      {{"--delimiter", ";", "a.dat"}, "--delimiter needs --csv"},
      {{"--json", "--delimiter=;", "a.dat"}, "--delimiter needs --csv"},
      {{"--fields", "--csv", "--delimiter", ";", "a.dat"}, "--csv does not go with --fields"},
      {{"--fields", "--delimiter", ";", "a.dat"}, "--delimiter does not go with --fields"},
      {{"--quote-all", "a.dat"}, "--quote-all needs --csv"},
      {{"--header", "--quote-all", "a.dat"}, "--quote-all needs --csv"},
      {{"--json", "--quote-all", "a.dat"}, "--quote-all needs --csv"},
      {{"--csv", "--delimiter", "a.dat"},
       "unknown delimiter 'a.dat' (tab, or one printable ASCII character other than \", the "
       "digits, - and :)"},
      {{"--csv", "--delimiter=", "a.dat"}, "--delimiter needs a value (--delimiter C)"},
      {{"--csv", "--delimiter", ";;", "a.dat"},
       "unknown delimiter ';;' (tab, or one printable ASCII character other than \", the digits, - "
       "and :)"},
      {{"--csv", "--delimiter", "\"", "a.dat"},
       "unknown delimiter '\"' (tab, or one printable ASCII character other than \", the digits, - "
       "and :)"},
      {{"--csv", "--delimiter", "0", "a.dat"},
       "unknown delimiter '0' (tab, or one printable ASCII character other than \", the digits, - "
       "and :)"},
      {{"--csv", "--delimiter=;", "--delimiter=;", "a.dat"}, "--delimiter given twice"},
      {{"--csv", "--quote-all=yes", "a.dat"}, "--quote-all takes no value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // The whole message is compared, so the two usage lines must follow every mistake unchanged.
    EXPECT_EQ(testsupport::error_of([&] { parse_dumper_command_line(c.args); }),
              "tabspill: " + c.mistake + "\nusage: tabspill [-noqsw] file\nTry 'tabspill --help'.");
  }
}

// --info takes -q, -s for the text and --charset for the JSON, in any
// order among the other options; anything else with it is a usage error.
TEST(DumperCommandLine, InfoAndWhatGoesWithIt) {
  // The form is text unless --json is given, and the charset stays empty unless named.
  const struct {
    std::vector<std::string> args;
    DumpForm form;
    std::string charset;
  } accepted[] = {
      {{"--info", "a.dat"}, DumpForm::kText, ""},
      {{"-qs", "--info", "a.dat"}, DumpForm::kText, ""},
      {{"--json", "--info", "a.dat"}, DumpForm::kJson, ""},
      {{"--info", "-q", "--json", "--charset=CP850", "a.dat"}, DumpForm::kJson, "CP850"},
      {{"--charset", "CP1252", "--info", "--json", "a.dat"}, DumpForm::kJson, "CP1252"},
  };
  for (const auto& c : accepted) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const DumpOptions o = parse_dumper_command_line(c.args);
    // --info selects what is output and --json only how it is written, so the output is the survey
    // in both forms.
    EXPECT_EQ(o.output, SpillOutput::kSurvey);
    EXPECT_EQ(o.form, c.form);
    EXPECT_EQ(o.charset, c.charset);
    EXPECT_EQ(o.database, "a.dat");
  }
  // Some messages come from the general rules and not from --info: --charset without --json still
  // asks for --csv or --json, although --csv is itself refused here, and -s, fine for the text, is
  // blamed on --json. By contrast --quote-all is blamed on --info, not on the absence of --csv.
  // --fields and --header give the same message whether they come before or after --info.
  const struct {
    std::vector<std::string> args;
    std::string mistake;
  } refused[] = {
      {{"--info", "-n", "a.dat"}, "-n does not go with --info"},
      {{"--info", "-o", "a.dat"}, "-o does not go with --info"},
      {{"--info", "-w", "a.dat"}, "-w does not go with --info"},
      {{"--info", "--csv", "a.dat"}, "--csv does not go with --info"},
      {{"--info", "--bom", "a.dat"}, "--bom does not go with --info"},
      {{"--info", "--json", "--quote-all", "a.dat"}, "--quote-all does not go with --info"},
      {{"--info", "--charset", "CP850", "a.dat"}, "--charset needs --csv or --json"},
      {{"--info", "--json", "-s", "a.dat"}, "-s does not go with --json"},
      {{"--info", "--fields", "a.dat"}, "--fields does not go with --info"},
      {{"--fields", "--info", "a.dat"}, "--fields does not go with --info"},
      {{"--info", "--header", "a.dat"}, "--header does not go with --info"},
      {{"--header", "--info", "a.dat"}, "--header does not go with --info"},
      {{"--info", "--info", "a.dat"}, "--info given twice"},
      {{"--info=1", "a.dat"}, "--info takes no value"},
      {{"--info"}, "no database named"},
  };
  // As with the other usage errors, the text must match in full, from the program name to the hint
  // about --help.
  for (const auto& c : refused) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(testsupport::error_of([&] { parse_dumper_command_line(c.args); }),
              "tabspill: " + c.mistake + "\nusage: tabspill [-noqsw] file\nTry 'tabspill --help'.");
  }
}

}  // namespace
}  // namespace tab
