#include "loader/run/loader_run.h"

#include <new>
#include <string>
#include <vector>

#include "loader/files/swap.h"
#include "loader/input/column_mapping.h"
#include "loader/records/record_builder.h"
#include "loader/run/input_hints.h"
#include "loader/run/interrupt_cleanup.h"
#include "loader/run/messages.h"
#include "loader/run/name_warnings.h"

namespace tab {

LoadedLines load_lines(PreparedLoad<DatabaseWriter>& load) {
  ValueReader& reader = *load.reader;
  CopiedDatabase& copied = load.copied;
  const MappedColumns mapped = map_header_line(reader, copied.fields, load.options.unknown_names);
  LoadedLines loaded;
  loaded.next = load_records(reader, copied.fields, copied.empty_text_offset, mapped.fields,
                             copied.categories, copied.next, load.sink);
  if (loaded.next.data == copied.next.data) refuse_if_no_records(load.options.form, reader);
  at_line(reader.line_counter(), [&] { load.sink.finish(copied.categories.record_body()); });
  loaded.warnings =
      name_warnings(copied.fields, mapped, reader, loaded.next.data - copied.next.data);
  return loaded;
}

namespace {

// Reads the input into the new file, closes the input and swaps the new
// file in, which a signal no longer cuts short once it has begun; the
// warnings of the input's names and of the swap go to `warn`.
void load_input(PreparedLoad<DatabaseWriter>& load, Output& warn) {
  const ValueReader& reader = *load.reader;
  try {
    std::vector<std::string> warnings;
    reading_input(reader, warn, [&] { warnings = load_lines(load).warnings; });
    for (const std::string& text : warnings)
      write_loader_warning(warn, reader.line_counter(), text);
    close_input(load);
    const SwapFiles files{load.options.database,  load.names.new_name,  load.names.backup_name,
                          load.database.fd.get(), load.database.access, load.sink.held_fd()};
    const long line = reader.line_counter();
    hold_interrupts_to_the_end();
    at_line(line, [&] {
      swap_in_new_file(files, load.options.keep_backup,
                       [&](const std::string& text) { write_loader_warning(warn, line, text); });
    });
  } catch (const std::bad_alloc&) {
    loader_fail(reader.line_counter(), "out of memory");
  }
}

}  // namespace

void run_loader(const LoaderOptions& options, Output& out, Output& warn) {
  if (options.info != InfoRequest::kNone) {
    return write_info(options.info, loader_help(), "tabfill", out);
  }
  // The load holds the lock, and the new file open, until it goes: a
  // failure removes the new file while the database is still locked, and
  // so does a signal that ends the run.
  install_interrupt_cleanup();
  PreparedLoad<DatabaseWriter> load = prepare_load<DatabaseWriter>(options);
  tell_if_typed(load, warn);
  load_input(load, warn);
}

}  // namespace tab
