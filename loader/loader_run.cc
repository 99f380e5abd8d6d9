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

void sync_directory(const LoaderRun& run) {
  std::string dir = directory_of(run.options.database);
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid() || (::fsync(fd.get()) != 0 && errno != EINVAL)) {
    loader_fail_errno(run.line(), "can't sync directory " + dir, errno);
  }
}

void remove_if_there(const LoaderRun& run, const std::string& name) {
  if (::unlink(name.c_str()) != 0 && errno != ENOENT) {
    loader_fail_errno(run.line(), "can't remove " + name, errno);
  }
}

bool links_impossible(int e) {
  return e == EPERM || e == EMLINK || e == EXDEV || e == ENOTSUP || e == EOPNOTSUPP || e == ENOSYS;
}

// The database name always holds a complete database: the backup is a
// second name of the old file, and the new file replaces the old under the
// database name in one rename.
void swap_in(const LoaderRun& run) {
  const std::string& db = run.options.database;
  const long line = run.line();
  remove_if_there(run, run.backup_name);
  if (run.options.keep_backup) {
    if (::link(db.c_str(), run.backup_name.c_str()) != 0) {
      int e = errno;
      if (!links_impossible(e)) {
        loader_fail_errno(line, "can't link " + db + " to " + run.backup_name, e);
      }
      // Without hard links the old file moves to the backup name first.
      if (::rename(db.c_str(), run.backup_name.c_str()) != 0) {
        loader_fail_errno(line, "can't rename " + db + " to " + run.backup_name, errno);
      }
      if (::rename(run.new_name.c_str(), db.c_str()) != 0) {
        int r = errno;
        ::rename(run.backup_name.c_str(), db.c_str());
        loader_fail_errno(line, "can't rename " + run.new_name + " to " + db, r);
      }
      sync_directory(run);
      return;
    }
  }
  if (::rename(run.new_name.c_str(), db.c_str()) != 0) {
    int e = errno;
    if (run.options.keep_backup) ::unlink(run.backup_name.c_str());
    loader_fail_errno(line, "can't rename " + run.new_name + " to " + db, e);
  }
  sync_directory(run);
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
  swap_in(run);
}

}  // namespace

void run_loader(const LoaderOptions& options) {
  LoaderRun run;
  run.options = options;
  DerivedNames names = derive_names(options.database);
  run.new_name = names.new_name;
  run.backup_name = names.backup_name;
  try {
    run_phases(run);
  } catch (const Error&) {
    run.out.flush_quietly();
    throw;
  } catch (const std::bad_alloc&) {
    run.out.flush_quietly();
    throw Error(loader_message(run.line(), "out of memory"));
  }
}

}  // namespace tab
