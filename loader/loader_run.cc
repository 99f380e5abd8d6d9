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

std::string directory_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// 0 or the errno value of the failure.
int sync_directory(const std::string& dir) {
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return errno;
  // Some file systems cannot sync a directory; their renames are as
  // durable as they get.
  if (::fsync(fd.get()) != 0 && errno != EINVAL) return errno;
  return 0;
}

bool links_impossible(int e) {
  return e == EPERM || e == EMLINK || e == EXDEV || e == ENOTSUP || e == EOPNOTSUPP || e == ENOSYS;
}

// Swaps the new file in for the database. Until the swap is made durable
// every failure undoes what was done, so a failed run leaves the database
// and any old backup as they were:
//   1. the old database gets a second name, <backup>.tmp (a hard link);
//   2. the new file is renamed over the database name, in one step, and
//      the directory synced: from here the load is complete;
//   3. keep backup: <backup>.tmp is renamed over the backup name;
//      -n: the second name and any old backup are removed.
// A failure of 2, or of the rename in 3, renames the old database back.
// What fails after the load is complete is a warning, not an error: the
// database holds the loaded records and a second run would load them twice.
class Swap {
 public:
  explicit Swap(LoaderRun& run)
      : run_(run),
        db_(run.options.database),
        old_(run.backup_name + ".tmp"),
        dir_(directory_of(db_)),
        line_(run.line()) {}

  void run() {
    unlink_or_fail(old_);
    if (::link(db_.c_str(), old_.c_str()) != 0) {
      int e = errno;
      if (!links_impossible(e)) fail("can't link " + db_ + " to " + old_, e);
      return run_without_links();
    }
    if (::rename(run_.new_name.c_str(), db_.c_str()) != 0) {
      int e = errno;
      ::unlink(old_.c_str());
      fail("can't rename " + run_.new_name + " to " + db_, e);
    }
    if (int e = sync_directory(dir_); e != 0) undo("can't sync directory " + dir_, e);
    if (run_.options.keep_backup) {
      if (::rename(old_.c_str(), run_.backup_name.c_str()) != 0) {
        undo("can't rename " + old_ + " to " + run_.backup_name, errno);
      }
    } else {
      unlink_or_warn(old_);
      unlink_or_warn(run_.backup_name);
    }
    if (int e = sync_directory(dir_); e != 0) warn("can't sync directory " + dir_, e);
  }

 private:
  // Where the file system has no hard links the old database moves to the
  // backup name before the new file takes its place.
  void run_without_links() {
    if (run_.options.keep_backup) {
      if (::rename(db_.c_str(), run_.backup_name.c_str()) != 0) {
        fail("can't rename " + db_ + " to " + run_.backup_name, errno);
      }
      if (::rename(run_.new_name.c_str(), db_.c_str()) != 0) {
        int e = errno;
        ::rename(run_.backup_name.c_str(), db_.c_str());
        fail("can't rename " + run_.new_name + " to " + db_, e);
      }
    } else {
      if (::rename(run_.new_name.c_str(), db_.c_str()) != 0) {
        fail("can't rename " + run_.new_name + " to " + db_, errno);
      }
      unlink_or_warn(run_.backup_name);
    }
    if (int e = sync_directory(dir_); e != 0) warn("can't sync directory " + dir_, e);
  }

  // Puts the old database back under its name and fails.
  [[noreturn]] void undo(const std::string& what, int e) {
    if (::rename(old_.c_str(), db_.c_str()) != 0) {
      fail(what + "; the old database is left as " + old_, e);
    }
    sync_directory(dir_);
    fail(what, e);
  }

  void unlink_or_fail(const std::string& name) {
    if (::unlink(name.c_str()) != 0 && errno != ENOENT) fail("can't remove " + name, errno);
  }
  void unlink_or_warn(const std::string& name) {
    if (::unlink(name.c_str()) != 0 && errno != ENOENT) warn("can't remove " + name, errno);
  }
  [[noreturn]] void fail(const std::string& what, int e) { loader_fail_errno(line_, what, e); }
  void warn(const std::string& what, int e) {
    run_.warnings.push_back(loader_message(line_, "warning: " + with_system_error(what, e)));
  }

  LoaderRun& run_;
  const std::string& db_;
  const std::string old_;
  const std::string dir_;
  const long line_;
};

void run_phases(LoaderRun& run) {
  copy_database(run);
  open_input(run);
  map_header(run);
  load_records(run);
  finish_database(run);
  if (int e = run.input.close(); e != 0) {
    loader_fail_errno(run.line(), "can't close " + run.options.input, e);
  }
  Swap(run).run();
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
    run.out.flush_quietly();
    throw;
  } catch (const std::bad_alloc&) {
    run.out.flush_quietly();
    throw Error(loader_message(run.line(), "out of memory"));
  }
  return std::move(run.warnings);
}

}  // namespace tab
