// tabspill's command line: its options, usage and help text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/program_info.h"

namespace tab {

constexpr std::string_view kDumperUsage = "usage: tabspill [-noqsw] file";

// The form of the dump: the native text, RFC 4180 CSV (--csv) or JSON Lines
// (--json). With --fields or --info, kJson asks for the listing or the
// survey as JSON.
enum class DumpForm { kText, kCsv, kJson };

// What a run writes: the dump, the field listing (--fields), only the
// header line of the dump (--header), or the survey of the database
// (--info).
enum class SpillOutput { kDump, kFieldListing, kHeaderLine, kSurvey };

// Every member has an initializer, so that a designated initializer may
// leave out any of them.
struct DumpOptions {
  bool header_line = true;  // -n clears
  bool note_fields = true;  // -o clears
  bool raw_8bit = false;    // -s sets
  bool warnings = true;     // -q clears
  bool wrap = false;        // -w sets
  SpillOutput output = SpillOutput::kDump;
  DumpForm form = DumpForm::kText;
  bool bom = false;       // --bom: a byte order mark before the CSV
  std::string charset{};  // --charset: of the database's texts; empty: ISO-8859-1
  // --delimiter: of the CSV; none: a comma. --quote-all: every name and
  // text of the CSV in quotes.
  std::optional<char> delimiter{};
  bool quote_all = false;
  std::string database{};
  // --fields or --header given with --info, which goes with neither.
  std::string_view clash{};
  // --help or --version met where options are read: print it, dump nothing.
  InfoRequest info = InfoRequest::kNone;
};

// What --help prints.
std::string_view dumper_help();

// Reads the arguments (without the program name) as
// common/command_line_reader.h tells: options first, then exactly one
// name; the long options are whole arguments among the short ones
// ("--charset NAME" or "--charset=NAME", and so --delimiter). A bad command line throws
// tab::Error with the usage message, whose first line says what is wrong,
// also for an option that does not apply to what is asked for ("-w does
// not go with --fields").
DumpOptions parse_dumper_command_line(const std::vector<std::string>& args);

}  // namespace tab
