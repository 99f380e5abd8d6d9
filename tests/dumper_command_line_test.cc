#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dumper/command_line.h"
#include "format/error.h"
#include "testsupport/error_of.h"

namespace tab {
namespace {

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

TEST(DumperCommandLine, UsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"a.dat", "b.dat"}, {"a.dat", "-n"}, {"-x", "a.dat"}, {"-nqz", "a.dat"}, {"-n"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_EQ(testing::error_of([&] { parse_dumper_command_line(args); }),
              "usage: tabspill [-noqsw] file");
  }
}

// --info takes -q, -s for the text and --charset for the JSON, in any
// order among the other options; anything else with it is a usage error.
TEST(DumperCommandLine, InfoAndWhatGoesWithIt) {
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
    EXPECT_EQ(o.output, SpillOutput::kSurvey);
    EXPECT_EQ(o.form, c.form);
    EXPECT_EQ(o.charset, c.charset);
    EXPECT_EQ(o.database, "a.dat");
  }
  const std::vector<std::vector<std::string>> refused = {
      {"--info", "-n", "a.dat"},
      {"--info", "-o", "a.dat"},
      {"--info", "-w", "a.dat"},
      {"--info", "--csv", "a.dat"},
      {"--info", "--bom", "a.dat"},
      {"--info", "--charset", "CP850", "a.dat"},
      {"--info", "--json", "-s", "a.dat"},
      {"--info", "--fields", "a.dat"},
      {"--fields", "--info", "a.dat"},
      {"--info", "--header", "a.dat"},
      {"--header", "--info", "a.dat"},
      {"--info", "--info", "a.dat"},
      {"--info=1", "a.dat"},
      {"--info"},
  };
  for (const auto& args : refused) {
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_EQ(testing::error_of([&] { parse_dumper_command_line(args); }),
              "usage: tabspill [-noqsw] file");
  }
}

}  // namespace
}  // namespace tab
