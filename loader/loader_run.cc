#include "loader/loader_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "format/error.h"
#include "loader/copy_pass.h"
#include "loader/header_mapping.h"
#include "loader/messages.h"
#include "loader/record_builder.h"
#include "loader/swap.h"

namespace tab {

LoaderOptions parse_command_line(const std::vector<std::string>& args) {
  LoaderOptions o;
  int names = 0;
  for (const std::string& a : args) {
    if (InfoRequest r = info_request(a); r != InfoRequest::kNone) {
      o.info = r;
      return o;
    }
    if (!a.empty() && a[0] == '-') {
      for (char c : std::string_view(a).substr(1)) {
        if (c == 'a') {
          o.append = true;
        } else if (c == 'n') {
          o.keep_backup = false;
        } else {
          throw Error(kLoaderUsage);
        }
      }
    } else if (names == 0) {
      o.database = a;
      ++names;
    } else if (names == 1) {
      o.input = a;
      o.has_input = true;
      ++names;
    } else {
      throw Error(kLoaderUsage);
    }
  }
  if (names == 0) throw Error(kLoaderUsage);
  return o;
}

std::string_view loader_help() {
  return "usage: tabfill [-an] <database file> [<input file>]\n"
         "Loads comma-separated text records into an existing database file. The\n"
         "records are read from the input file, or from standard input without one.\n"
         "A rebuilt copy is written beside the database (name.new) and swapped in; the\n"
         "old database is kept as name.bak.\n"
         "\n"
         "  -a         append: keep the records of the database and add the loaded ones\n"
         "  -n         keep no backup file\n"
         "  --help     print this help and exit\n"
         "  --version  print the version and exit\n"
         "\n"
         "Options and names may be mixed (book.dat -an in.txt). Exit status: 0 after a\n"
         "complete load, 1 after an error; the database is then unchanged. See tabfill(1).\n";
}

DerivedNames derive_names(const std::string& database) {
  std::string base = database;
  for (std::size_t i = database.size(); i-- > 0;) {
    char c = database[i];
    if (c == '.') {
      base = database.substr(0, i);
      break;
    }
    if (c == '/' || c == '\\') break;
  }
  return {base + ".new", base + ".bak"};
}

namespace {

void open_input(LoaderRun& run) {
  std::string label = "standard input";
  int fd = 0;
  if (run.options.has_input) {
    run.input = Fd(::open(run.options.input.c_str(), O_RDONLY | O_CLOEXEC));
    if (!run.input.valid()) loader_fail(0, "can't open input file");
    fd = run.input.get();
    label = run.options.input;
  }
  run.input_source = std::make_unique<FdSource>(fd);
  run.reader = std::make_unique<LineReader>(*run.input_source, label);
}

void map_header(LoaderRun& run) {
  LineReader& r = *run.reader;
  std::size_t count = r.read_line() ? r.value_count() : 0;
  run.columns = map_columns(run.fields, r.values(), count, r.line_counter());
}

void run_phases(LoaderRun& run) {
  copy_database(run);
  open_input(run);
  map_header(run);
  load_records(run);
  finish_database(run);
  if (int e = run.input.close(); e != 0) {
    loader_fail_errno(run.line(), "can't close " + run.options.input, e);
  }
  run.warnings = swap_in_new_file({run.options.database, run.new_name, run.backup_name},
                                  run.options.keep_backup, run.line());
}

}  // namespace

void prepare_run(LoaderRun& run, const LoaderOptions& options) {
  run.options = options;
  DerivedNames names = derive_names(options.database);
  run.new_name = names.new_name;
  run.backup_name = names.backup_name;
}

std::vector<std::string> run_loader(const LoaderOptions& options) {
  if (options.info != InfoRequest::kNone) {
    const std::string text =
        options.info == InfoRequest::kHelp ? std::string(loader_help()) : version_text("tabfill");
    if (int e = write_all(1, text); e != 0) {
      loader_fail_errno(0, "can't write to standard output", e);
    }
    return {};
  }
  LoaderRun run;
  prepare_run(run, options);
  try {
    run_phases(run);
  } catch (const Error&) {
    run.writer.flush_quietly();
    throw;
  } catch (const std::bad_alloc&) {
    run.writer.flush_quietly();
    throw Error(loader_message(run.line(), "out of memory"));
  }
  return std::move(run.warnings);
}

}  // namespace tab
