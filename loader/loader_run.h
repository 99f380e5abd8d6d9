// The tabfill run: command line, derived file names and the phases in
// order, ending with the swap.
#pragma once

#include <string>
#include <vector>

#include "loader/run_state.h"

namespace tab {

constexpr const char* kLoaderUsage = "usage: tabfill [-an] <database file> [<input file>]";

// What --help prints.
std::string_view loader_help();

// Reads the arguments (without the program name); throws tab::Error with
// the usage text for a bad command line.
LoaderOptions parse_command_line(const std::vector<std::string>& args);

struct DerivedNames {
  std::string new_name;
  std::string backup_name;
};
// PHONES.DAT gives PHONES.new and PHONES.bak, data.d/list gives
// data.d/list.new and data.d/list.bak.
DerivedNames derive_names(const std::string& database);

// Sets up a run for `options`: the options and the derived file names.
void prepare_run(LoaderRun& run, const LoaderOptions& options);

// Runs tabfill, or writes the text that options.info asks for to standard
// output; throws tab::Error with the message of a fatal error.
// Returns the warnings of a complete run (things that failed after the
// load was complete), each a whole message line without its line end.
std::vector<std::string> run_loader(const LoaderOptions& options);

}  // namespace tab
