// tabfill: parses the command line (loader/command_line: the options, the
// usage and the help), runs the load or the check, and alone prints the
// message that ends a run and sets the exit status.
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "common/message_line.h"
#include "common/process_start.h"
#include "format/error.h"
#include "loader/run/check_run.h"
#include "loader/run/command_line.h"
#include "loader/run/loader_run.h"
#include "loader/run/messages.h"

int main(int argc, char** argv) {
  tab::prepare_process();
  try {
    const tab::LoaderOptions options =
        tab::parse_loader_command_line(std::vector<std::string>(argv + 1, argv + argc));
    tab::FdOutput out(1, tab::loader_message(0, "can't write to standard output"));
    tab::FdOutput messages(2, tab::loader_message(0, "can't write to standard error"));
    // -q: the warnings go nowhere; the messages of a check still go out.
    std::optional<tab::DiscardedOutput> quiet;
    tab::Output& warnings =
        options.warnings ? static_cast<tab::Output&>(messages) : quiet.emplace();
    if (options.check && options.info == tab::InfoRequest::kNone) {
      return tab::run_check(options, messages, warnings) ? 0 : 1;
    }
    tab::run_loader(options, out, warnings);
  } catch (const tab::Error& e) {
    tab::print_error(stderr, e);
    return 1;
  } catch (const std::bad_alloc&) {
    // Only where the run had no line counter to tell, or no memory left
    // even for the message; the run reports it with its line otherwise.
    tab::print_message_line(stderr, tab::kLoaderOutOfMemory);
    return 1;
  }
  return 0;
}
