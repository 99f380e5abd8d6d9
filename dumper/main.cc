// tabspill [-noqsw] file
#include <cstdio>
#include <string>
#include <vector>

#include "common/process_start.h"
#include "dumper/output.h"
#include "dumper/spill_run.h"
#include "format/error.h"

int main(int argc, char** argv) {
  tab::prepare_process();
  std::vector<std::string> args(argv + 1, argv + argc);
  auto options = tab::parse_spill_command_line(args);
  if (!options) {
    std::fprintf(stderr, "%s\n", tab::kSpillUsage.data());
    return 1;
  }
  tab::FdOutput out(1, "standard output");
  tab::FdOutput warn(2, "standard error");
  try {
    tab::run_tabspill(*options, out, warn);
  } catch (const tab::Error& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
