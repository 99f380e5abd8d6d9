#include "loader/run/prepared_load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "common/csv_delimiter.h"
#include "format/charset.h"
#include "loader/copy/copy_pass.h"
#include "loader/files/derived_files.h"
#include "loader/files/link_target.h"
#include "loader/files/swap.h"
#include "loader/input/csv_reader.h"
#include "loader/input/json_reader.h"
#include "loader/input/line_reader.h"
#include "loader/newfile/database_writer.h"
#include "loader/newfile/discarding_writer.h"
#include "loader/run/input_hints.h"
#include "loader/run/messages.h"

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

namespace {

// Refuses, before any file is created or removed, a database the loader
// cannot load (check_database_header; where it is no database but the
// input is one, with the swapped_arguments_hint) or may not replace, and
// names beside it that the load may not replace: derived names that are
// the database itself, a backup (or its second name, <backup>.tmp) that is
// not a database file, and what the swap would be refused by a sticky
// directory.
void check_database(const LockedDatabase& database, const LoaderOptions& options,
                    const DerivedNames& names) {
  const std::string& name = options.database;
  refuse_if_database(names.new_name, database);
  refuse_if_database(names.backup_name, database);
  check_replaceable(names.backup_name);
  check_replaceable(names.backup_name + ".tmp");
  try {
    check_database_header(database.fd.get(), name);
  } catch (const Error& e) {
    throw Error(e.what() + swapped_arguments_hint(database.fd.get(), options.input));
  }
  // A mode that grants its owner no write permission says "do not change
  // this", whoever runs the load: root too, whom the mode does not stop.
  if ((database.status.st_mode & S_IWUSR) == 0) {
    loader_fail(0, name + " is write-protected (chmod u+w " + name + " to load it)");
  }
  check_swap_permitted(name, names.new_name, names.backup_name, options.keep_backup);
}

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

// The input file, open for reading (none: standard input); refuses an
// input that is one of the files the load replaces.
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

// The reader of the input's values, over `source`: the one place that
// picks the form of a load and of a check, the native text, CSV or JSON
// Lines. Throws the message for a character set that cannot be taken.
std::unique_ptr<ValueReader> input_reader(const LoaderOptions& options, ByteSource& source) {
  std::string label = options.input.value_or("standard input");
  if (options.form == InputForm::kText) {
    return std::make_unique<LineReader>(source, std::move(label));
  }
  const std::string_view name = options.charset.empty() ? kDefaultCharset : options.charset;
  std::optional<Charset> charset = Charset::open(name);
  if (!charset) loader_fail(0, charset_refusal_text(*Charset::refusal(name), name));
  if (options.form == InputForm::kCsv) {
    return std::make_unique<CsvReader>(source, std::move(label), std::move(*charset),
                                       options.delimiter.value_or(kDefaultCsvDelimiter));
  }
  return std::make_unique<JsonReader>(source, std::move(label), std::move(*charset),
                                      options.unknown_names);
}

// A load creates the new file with the database's access (claim_new_file,
// give_access) and refuses while another run that shares the name is still
// in its swap (refuse_if_held on the backup's second name).
void take_new_file(DatabaseWriter& writer, const PreparedLoad<DatabaseWriter>& load) {
  writer.create(load.names.new_name, load.database.access, load.options.database);
  // Holding the new file, we are the only run that may make the second
  // name, unless a run that held it before us is still in its swap.
  refuse_if_held(load.names.backup_name + ".tmp", load.database.status);
}

// A check takes no file: it refuses what taking it would refuse, and what
// giving it the database's access would.
void take_new_file(DiscardingWriter& sink, const PreparedLoad<DiscardingWriter>& load) {
  check_claimable(load.names.new_name);
  check_group_givable(load.database.access, load.options.database,
                      directory_of(load.names.new_name));
  sink = DiscardingWriter(load.names.new_name);
}

// The steps in their order; `given` is the input when it is given as bytes.
template <class Sink>
PreparedLoad<Sink> prepare(const LoaderOptions& options, std::unique_ptr<ByteSource> given) {
  PreparedLoad<Sink> load;
  load.options = options;
  // A database given by a symbolic link is loaded where the link leads.
  load.options.database = follow_links(options.database);
  const std::string& database = load.options.database;
  load.names = derive_names(database);
  load.database = lock_database(database);
  check_database(load.database, load.options, load.names);
  if (given) {
    load.source = std::move(given);
  } else {
    load.input = open_input(load.options, load.names);
    load.source = std::make_unique<FdSource>(load.input.valid() ? load.input.get() : 0);
    load.typed = !load.input.valid() && ::isatty(0) == 1;
  }
  // Before the new file is made: a character set that cannot be taken
  // (unknown, or not one byte per ASCII character) is refused here.
  load.reader = input_reader(load.options, *load.source);
  take_new_file(load.sink, load);
  // The one read of the record stream: a database cut short is refused
  // here, after the new file is made (a walk before would read it twice).
  FdSource database_source(load.database.fd.get());
  load.copied = copy_database(database_source, database, load.options.append, load.sink);
  return load;
}

}  // namespace

template <class Sink>
PreparedLoad<Sink> prepare_load(const LoaderOptions& options) {
  return prepare<Sink>(options, nullptr);
}

template <class Sink>
PreparedLoad<Sink> prepare_load(const LoaderOptions& options, std::unique_ptr<ByteSource> input) {
  return prepare<Sink>(options, std::move(input));
}

template <class Sink>
void tell_if_typed(const PreparedLoad<Sink>& load, Output& notices) {
  if (load.typed) write_loader_notice(notices, 0, kTypedInputNotice);
}

template <class Sink>
void close_input(PreparedLoad<Sink>& load) {
  if (int e = load.input.close(); e != 0) {
    loader_fail_errno(load.reader->line_counter(), "can't close " + *load.options.input, e);
  }
}

template PreparedLoad<DatabaseWriter> prepare_load(const LoaderOptions&);
template PreparedLoad<DatabaseWriter> prepare_load(const LoaderOptions&,
                                                   std::unique_ptr<ByteSource>);
template void tell_if_typed(const PreparedLoad<DatabaseWriter>&, Output&);
template void close_input(PreparedLoad<DatabaseWriter>&);
template PreparedLoad<DiscardingWriter> prepare_load(const LoaderOptions&);
template PreparedLoad<DiscardingWriter> prepare_load(const LoaderOptions&,
                                                     std::unique_ptr<ByteSource>);
template void tell_if_typed(const PreparedLoad<DiscardingWriter>&, Output&);
template void close_input(PreparedLoad<DiscardingWriter>&);

}  // namespace tab
