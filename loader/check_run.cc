/*
 * Goes through the phases of a load with a sink that discards, and carries on after a refused
 * line. run_check prepares the database and the input, lets copy_database learn the fields,
 * categories and next record numbers, and hands these to check_lines, which encodes line after
 * line. Both share one CheckTally for refusals and the line reached. An error that is not confined
 * to one line leaves as an exception.
 */
#include "loader/check_run.h"

#include <new>

#include "common/message_line.h"
#include "format/error.h"
#include "loader/copy_pass.h"
#include "loader/discarding_writer.h"
#include "loader/header_mapping.h"
#include "loader/link_target.h"
#include "loader/loader_run.h"
#include "loader/messages.h"
#include "loader/own_files.h"
#include "loader/record_builder.h"

namespace tab {

namespace {

// Only 1 takes the singular: 0 gives "0 lines", 1 gives "1 line".
std::string counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

void CheckTally::refuse(const std::string& message) {
  if (refused_ < kMaxLineMessages) write_message_line(messages_, message);
  ++refused_;
}

void CheckTally::write_held_back() const {
  // refuse counts past the limit without printing, so the difference is what went unprinted: with
  // a limit of 100, 103 refusals give "3 more lines".
  if (refused_ <= kMaxLineMessages) return;
  write_message_line(messages_, loader_message(lines_, counted(refused_ - kMaxLineMessages,
                                                               "more line", "more lines") +
                                                           " refused"));
}

void CheckTally::write_summary() const {
  write_message_line(
      messages_,
      loader_message(lines_, counted(records_, "record", "records") + " would be loaded, " +
                                 counted(refused_, "line", "lines") + " refused"));
}

void check_lines(ValueReader& reader, CopiedDatabase copied, RecordSink& sink, CheckTally& tally) {
  const std::vector<std::size_t> columns = map_header_line(reader, copied.fields);
  RecordBuilder builder(copied.fields, copied.empty_text_offset, columns);
  reader.set_value_limit(builder.value_limit());
  RecordNumbers next = copied.next;
  CategoryList& categories = copied.categories;
  for (;;) {
    // Set before the read as well as after it, so that a message about running out of memory has
    // the last line count known.
    tally.set_lines(reader.line_counter());
    bool more = false;
    try {
      more = reader.read_line();
    } catch (const Error& e) {
      // When the reader cannot get past the bad line, the error goes on to run_check and ends the
      // check.
      if (!reader.skip_bad_line()) throw;
      tally.refuse(e.what());
      continue;
    }
    if (!more) break;
    const long line = reader.line_counter();
    tally.set_lines(line);
    // A refused line adds no category name for the lines after it.
    const CategoryList before = categories;
    try {
      builder.encode_line(reader, next, categories, line);
    } catch (const Error& e) {
      categories = before;
      tally.refuse(e.what());
      continue;
    }
    // Outside the try block: an error here ends the check instead of counting as a refused line.
    // Since next moves on only here, a refused line uses up no record numbers.
    next = builder.write_line(reader, next, sink, line);
    tally.count_record();
  }
  sink.finish(categories.record_body(), reader.line_counter());
}

bool run_check(const LoaderOptions& options, Output& messages) {
  CheckTally tally(messages);
  try {
    // The steps of a load up to the new file, in the same order, and the
    // same refusals.
    LoaderOptions resolved = options;
    resolved.database = follow_links(options.database);
    const DerivedNames names = derive_names(resolved.database);
    const LockedDatabase database = lock_database(resolved.database);
    check_database(database, resolved.database, names);
    Fd input = open_input(resolved, names);
    // Without an opened input file, descriptor 0, standard input, is read.
    FdSource source(input.valid() ? input.get() : 0);
    const std::unique_ptr<ValueReader> values = input_reader(resolved, source);
    ValueReader& reader = *values;
    check_claimable(names.new_name);
    DiscardingWriter sink(names.new_name);
    FdSource database_source(database.fd.get());
    CopiedDatabase copied =
        copy_database(database_source, resolved.database, resolved.append, sink);
    check_lines(reader, std::move(copied), sink, tally);
    if (int e = input.close(); e != 0) {
      loader_fail_errno(reader.line_counter(), "can't close " + *options.input, e);
    }
  } catch (const Error&) {
    // The count of unprinted refusals must come out before the error leaves; the summary is then
    // omitted.
    tally.write_held_back();
    throw;
  } catch (const std::bad_alloc&) {
    tally.write_held_back();
    loader_fail(tally.lines(), "out of memory");
  }
  tally.write_held_back();
  tally.write_summary();
  return tally.refused() == 0;
}

}  // namespace tab
