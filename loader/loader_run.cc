#include "loader/loader_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "format/error.h"
#include "loader/copy_pass.h"
#include "loader/header_mapping.h"
#include "loader/line_reader.h"
#include "loader/messages.h"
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

CopiedDatabase copy_into_new_file(const LockedDatabase& database, const LoaderOptions& options,
                                  const DerivedNames& names, DatabaseWriter& writer) {
  refuse_if_database(names.new_name, database);
  refuse_if_database(names.backup_name, database);
  writer.create(names.new_name, database.status);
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

// The input file, open; none for standard input.
Fd open_input(const std::optional<std::string>& name) {
  if (!name) return Fd();
  Fd input(::open(name->c_str(), O_RDONLY | O_CLOEXEC));
  if (!input.valid()) loader_fail_errno(0, "can't open input file: " + *name, errno);
  return input;
}

// Reads the input into the new file, closes the input and swaps the new
// file in; returns the warnings of the swap.
std::vector<std::string> load_input(const LoaderOptions& options, const DerivedNames& names,
                                    CopiedDatabase copied, DatabaseWriter& writer) {
  Fd input = open_input(options.input);
  FdSource source(input.valid() ? input.get() : 0);
  LineReader reader(source, options.input.value_or("standard input"));
  try {
    load_lines(reader, std::move(copied), writer);
    if (int e = input.close(); e != 0) {
      loader_fail_errno(reader.line_counter(), "can't close " + *options.input, e);
    }
    return swap_in_new_file({options.database, names.new_name, names.backup_name},
                            options.keep_backup, reader.line_counter());
  } catch (const std::bad_alloc&) {
    loader_fail(reader.line_counter(), "out of memory");
  }
}

}  // namespace

std::vector<std::string> run_loader(const LoaderOptions& options) {
  if (options.info != InfoRequest::kNone) {
    const std::string text =
        options.info == InfoRequest::kHelp ? std::string(loader_help()) : version_text("tabfill");
    if (int e = write_all(1, text); e != 0) {
      loader_fail_errno(0, "can't write to standard output", e);
    }
    return {};
  }
  const DerivedNames names = derive_names(options.database);
  // Both outlive the try block: the lock is held, and the new file open,
  // until the part written after a failure is flushed.
  LockedDatabase database;
  DatabaseWriter writer;
  try {
    database = lock_database(options.database);
    CopiedDatabase copied = copy_into_new_file(database, options, names, writer);
    return load_input(options, names, std::move(copied), writer);
  } catch (const Error&) {
    writer.flush_quietly();
    throw;
  } catch (const std::bad_alloc&) {
    writer.flush_quietly();
    throw Error(loader_message(0, "out of memory"));
  }
}

}  // namespace tab
