#include "loader/loader_run.h"

#include <new>
#include <vector>

#include "loader/header_mapping.h"
#include "loader/input_hints.h"
#include "loader/messages.h"
#include "loader/record_builder.h"
#include "loader/swap.h"

namespace tab {

RecordNumbers load_lines(PreparedLoad<DatabaseWriter>& load) {
  ValueReader& reader = *load.reader;
  CopiedDatabase& copied = load.copied;
  const std::vector<std::size_t> columns = map_header_line(reader, copied.fields);
  RecordNumbers next = load_records(reader, copied.fields, copied.empty_text_offset, columns,
                                    copied.categories, copied.next, load.sink);
  if (next.data == copied.next.data) refuse_if_no_records(load.options.form, reader);
  at_line(reader.line_counter(), [&] { load.sink.finish(copied.categories.record_body()); });
  return next;
}

namespace {

// Reads the input into the new file, closes the input and swaps the new
// file in; the warnings of the swap go to `warn`.
void load_input(PreparedLoad<DatabaseWriter>& load, Output& warn) {
  const ValueReader& reader = *load.reader;
  try {
    reading_input(reader, warn, [&] { load_lines(load); });
    close_input(load);
    const SwapFiles files{load.options.database,  load.names.new_name,  load.names.backup_name,
                          load.database.fd.get(), load.database.access, load.sink.held_fd()};
    const long line = reader.line_counter();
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
  // failure leaves the part of the new file written, flushed while the
  // database is still locked.
  PreparedLoad<DatabaseWriter> load = prepare_load<DatabaseWriter>(options);
  load_input(load, warn);
}

}  // namespace tab
