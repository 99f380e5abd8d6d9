// tabfill [-an] <database file> [<input file>]
#include <cstdio>
#include <string>
#include <vector>

#include "common/process_start.h"
#include "format/error.h"
#include "loader/command_line.h"
#include "loader/loader_run.h"

int main(int argc, char** argv) {
  tab::prepare_process();
  try {
    auto warnings =
        tab::run_loader(tab::parse_command_line(std::vector<std::string>(argv + 1, argv + argc)));
    for (const std::string& w : warnings) std::fprintf(stderr, "%s\n", w.c_str());
  } catch (const tab::Error& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
