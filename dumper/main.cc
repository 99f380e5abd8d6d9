// tabspill: reads the command line (dumper/command_line.h), has run_tabspill
// write what it asks for, and prints the error that ends a run.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "common/message_line.h"
#include "common/output.h"
#include "common/process_start.h"
#include "dumper/command_line.h"
#include "dumper/messages.h"
#include "dumper/spill_run.h"
#include "format/error.h"

int main(int argc, char** argv) {
  tab::prepare_process();
  try {
    const tab::DumpOptions options =
        tab::parse_dumper_command_line(std::vector<std::string>(argv + 1, argv + argc));
    tab::FdOutput out(1, tab::dumper_message("can't write to standard output"),
                      tab::PipeCapacity::kWidened);
    tab::FdOutput warn(2, tab::dumper_message("can't write to standard error"));
    tab::run_tabspill(options, out, warn);
  } catch (const tab::Error& e) {
    tab::print_error(stderr, e);
    return 1;
  } catch (const std::bad_alloc&) {
    tab::print_message_line(stderr, tab::kDumperOutOfMemory);
    return 1;
  }
  return 0;
}
