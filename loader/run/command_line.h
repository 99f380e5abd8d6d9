// tabfill's command line: its options, usage and help text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/program_info.h"
#include "format/field_name.h"

namespace tab {

constexpr const char* kLoaderUsage =
    "usage: tabfill [-anq] [--skip-unknown] <database file> [<input file>]";

// The form of the input: the native text, RFC 4180 CSV or JSON.
enum class InputForm { kText, kCsv, kJson };

struct LoaderOptions {
  bool append = false;
  bool keep_backup = true;
  bool warnings = true;  // -q: none
  // --skip-unknown: columns and keys that name no field are skipped.
  UnknownNames unknown_names = UnknownNames::kRefuse;
  // --check: read and encode the whole input as a load would, write
  // nothing, and report every bad line.
  bool check = false;
  std::string database;
  // The input file; none: standard input.
  std::optional<std::string> input;
  InputForm form = InputForm::kText;  // --csv, --json
  std::string charset;                // --charset: of the database's texts; empty: ISO-8859-1
  std::optional<char> delimiter;      // --delimiter: of the CSV; none: a comma
  // --help or --version met among the arguments: print it, load nothing.
  InfoRequest info = InfoRequest::kNone;
};

// What --help prints.
std::string_view loader_help();

// Reads the arguments (without the program name) as
// common/command_line_reader.h tells: options and names in any order (the
// database, then the input), option letters grouped, the long options
// whole arguments among them ("--charset NAME" or "--charset=NAME", only
// with --csv or --json; "--delimiter C" or "--delimiter=C", only with
// --csv). Throws tab::Error with the usage message, whose
// first line says what is wrong, for a bad command line.
LoaderOptions parse_loader_command_line(const std::vector<std::string>& args);

}  // namespace tab
