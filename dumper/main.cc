// tabspill [-noqsw] file
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "common/message_line.h"
#include "common/process_start.h"
#include "dumper/messages.h"
#include "dumper/output.h"
#include "dumper/spill_run.h"
#include "format/error.h"

int main(int argc, char** argv) {
  tab::prepare_process();
  try {
    std::vector<std::string> args(argv + 1, argv + argc);
    auto options = tab::parse_spill_command_line(args);
    if (!options) {
      tab::print_message_line(stderr, tab::kSpillUsage);
      return 1;
    }
    tab::FdOutput out(1, "standard output");
    tab::FdOutput warn(2, "standard error");
    tab::run_tabspill(*options, out, warn);
  } catch (const tab::Error& e) {
    tab::print_message_line(stderr, e.what());
    return 1;
  } catch (const std::bad_alloc&) {
    tab::print_message_line(stderr, tab::kDumperOutOfMemory);
    return 1;
  }
  return 0;
}
