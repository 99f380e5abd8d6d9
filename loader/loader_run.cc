#include "loader/loader_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <optional>

#include "format/error.h"
#include "loader/copy_pass.h"
#include "loader/csv_reader.h"
#include "loader/header_mapping.h"
#include "loader/json_reader.h"
#include "loader/line_reader.h"
#include "loader/link_target.h"
#include "loader/messages.h"
#include "loader/own_files.h"
#include "loader/record_builder.h"
#include "loader/swap.h"

namespace tab {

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

void check_database(const LockedDatabase& database, const std::string& name,
                    const DerivedNames& names) {
  refuse_if_database(names.new_name, database);
  refuse_if_database(names.backup_name, database);
  check_replaceable(names.backup_name);
  check_replaceable(names.backup_name + ".tmp");
  check_database_header(database.fd.get(), name);
}

CopiedDatabase copy_into_new_file(const LockedDatabase& database, const LoaderOptions& options,
                                  const DerivedNames& names, DatabaseWriter& writer) {
  writer.create(names.new_name, database.access, options.database);
  // Holding the new file, we are the only run that may make the second
  // name, unless a run that held it before us is still in its swap.
  refuse_if_held(names.backup_name + ".tmp", database.status);
  FdSource source(database.fd.get());
  return copy_database(source, options.database, options.append, writer);
}

RecordNumbers load_lines(ValueReader& reader, CopiedDatabase copied, RecordSink& sink) {
  const std::vector<std::size_t> columns = map_header_line(reader, copied.fields);
  RecordNumbers next = load_records(reader, copied.fields, copied.empty_text_offset, columns,
                                    copied.categories, copied.next, sink);
  sink.finish(copied.categories.record_body(), reader.line_counter());
  return next;
}

namespace {

// Refuses an input that is one of the files the load replaces (by
// identity: also under another name): the new file would be emptied before
// it is read, the backup replaced by the database.
void refuse_replaced_input(int fd, const std::string& label, const std::string& database,
                           const DerivedNames& names) {
  struct stat input;
  if (::fstat(fd, &input) != 0) return;  // reading it reports the error
  const struct {
    std::string name;
    const char* what;
  } replaced[] = {{names.new_name, "new file"},
                  {names.backup_name, "backup file"},
                  {names.backup_name + ".tmp", "backup file"}};
  for (const auto& r : replaced) {
    struct stat st;
    if (::stat(r.name.c_str(), &st) == 0 && same_file(st, input)) {
      loader_fail(0, label + " is the " + r.what + " of " + database);
    }
  }
}

}  // namespace

Fd open_input(const LoaderOptions& options, const DerivedNames& names) {
  Fd input;
  if (options.input) {
    input = Fd(::open(options.input->c_str(), O_RDONLY | O_CLOEXEC));
    if (!input.valid()) loader_fail_errno(0, "can't open input file: " + *options.input, errno);
  }
  refuse_replaced_input(input.valid() ? input.get() : 0, options.input.value_or("standard input"),
                        options.database, names);
  return input;
}

std::unique_ptr<ValueReader> input_reader(const LoaderOptions& options, ByteSource& source) {
  std::string label = options.input.value_or("standard input");
  if (options.form == InputForm::kText) {
    return std::make_unique<LineReader>(source, std::move(label));
  }
  const std::string_view name = options.charset.empty() ? kDefaultCharset : options.charset;
  std::optional<Charset> charset = Charset::open(name);
  if (!charset) loader_fail(0, "unknown character set '" + std::string(name) + "'");
  if (options.form == InputForm::kCsv) {
    return std::make_unique<CsvReader>(source, std::move(label), std::move(*charset));
  }
  return std::make_unique<JsonReader>(source, std::move(label), std::move(*charset));
}

namespace {

// Reads the input into the new file, closes the input and swaps the new
// file in; the warnings of the swap go to `warn`.
void load_input(const LoaderOptions& options, const DerivedNames& names, Fd input,
                ValueReader& reader, const LockedDatabase& database, CopiedDatabase copied,
                DatabaseWriter& writer, Output& warn) {
  try {
    load_lines(reader, std::move(copied), writer);
    if (int e = input.close(); e != 0) {
      loader_fail_errno(reader.line_counter(), "can't close " + *options.input, e);
    }
    const SwapFiles files{options.database,  names.new_name,  names.backup_name,
                          database.fd.get(), database.access, writer.held_fd()};
    swap_in_new_file(files, options.keep_backup, reader.line_counter(), warn);
  } catch (const std::bad_alloc&) {
    loader_fail(reader.line_counter(), "out of memory");
  }
}

}  // namespace

void run_loader(const LoaderOptions& options, Output& out, Output& warn) {
  if (options.info != InfoRequest::kNone) {
    return write_info(options.info, loader_help(), "tabfill", out);
  }
  // A database given by a symbolic link is loaded where the link leads.
  LoaderOptions resolved = options;
  resolved.database = follow_links(options.database);
  const DerivedNames names = derive_names(resolved.database);
  // Both outlive the try block: the lock is held, and the new file open,
  // until the part written after a failure is flushed.
  LockedDatabase database;
  DatabaseWriter writer;
  try {
    database = lock_database(resolved.database);
    // Nothing is created or removed before the database, the names beside
    // it and the input have been checked.
    check_database(database, resolved.database, names);
    Fd input = open_input(resolved, names);
    // Before the new file is made: an unknown character set is refused here.
    FdSource source(input.valid() ? input.get() : 0);
    const std::unique_ptr<ValueReader> reader = input_reader(resolved, source);
    CopiedDatabase copied = copy_into_new_file(database, resolved, names, writer);
    load_input(resolved, names, std::move(input), *reader, database, std::move(copied), writer,
               warn);
  } catch (const Error&) {
    writer.flush_quietly();
    throw;
  } catch (const std::bad_alloc&) {
    writer.flush_quietly();
    throw Error(loader_message(0, "out of memory"));
  }
}

}  // namespace tab
