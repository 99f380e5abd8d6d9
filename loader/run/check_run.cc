/*
 * Runs a whole input through the load's reading and encoding, and keeps only counts and messages.
 * run_check prepares the load and passes it to check_input with a CheckTally that both use.
 * check_input maps the header, then takes one line at a time: a line that encodes goes to the sink
 * and is counted, a refused one goes to the tally and the loop reads on. The tally is created
 * outside the try block, so its counts are still there for the closing messages when an error ends
 * the check.
 */
#include "loader/run/check_run.h"

#include <new>

#include "common/message_line.h"
#include "format/error.h"
#include "loader/input/column_mapping.h"
#include "loader/records/record_builder.h"
#include "loader/run/input_hints.h"
#include "loader/run/messages.h"
#include "loader/run/name_warnings.h"

namespace tab {

namespace {

std::string counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

void CheckTally::refuse(const std::string& message) {
  // The test comes before the increment, so the 100th refusal is still written. After 103
  // refusals, write_held_back reports 3 more lines.
  if (refused_ < kMaxLineMessages) write_message_line(messages_, message);
  ++refused_;
}

void CheckTally::write_held_back() const {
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

std::vector<std::string> check_input(PreparedLoad<DiscardingWriter>& load, CheckTally& tally) {
  ValueReader& reader = *load.reader;
  CopiedDatabase& copied = load.copied;
  const MappedColumns mapped = map_header_line(reader, copied.fields, load.options.unknown_names);
  RecordBuilder builder(copied.fields, copied.empty_text_offset, mapped.fields);
  reader.set_value_limit(builder.value_limit());
  RecordNumbers next = copied.next;
  CategoryList& categories = copied.categories;
  for (;;) {
    // Needed besides the call after the read: a line skipped after a read error comes back here by
    // continue and never reaches that one.
    tally.set_lines(reader.line_counter());
    bool more = false;
    try {
      more = reader.read_line();
    } catch (const Error& e) {
      // When the reader cannot get past the bad line there is nothing to go on from, so the error
      // ends the check.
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
    // Stands outside the try blocks: an error here ends the check instead of counting as one more
    // bad line.
    next = builder.write_line(reader, next, load.sink, line);
    tally.count_record();
  }
  // An input whose lines were all refused did hold something, so it is not reported as having no
  // records.
  if (tally.records() == 0 && tally.refused() == 0) {
    refuse_if_no_records(load.options.form, reader);
  }
  at_line(reader.line_counter(), [&] { load.sink.finish(categories.record_body()); });
  close_input(load);
  return name_warnings(copied.fields, mapped, reader, tally.records());
}

bool run_check(const LoaderOptions& options, Output& messages, Output& warn) {
  CheckTally tally(messages);
  std::vector<std::string> warnings;
  try {
    PreparedLoad<DiscardingWriter> load = prepare_load<DiscardingWriter>(options);
    tell_if_typed(load, messages);
    reading_input(*load.reader, warn, [&] { warnings = check_input(load, tally); });
  } catch (const Error&) {
    tally.write_held_back();
    throw;
  } catch (const std::bad_alloc&) {
    tally.write_held_back();
    loader_fail(tally.lines(), "out of memory");
  }
  tally.write_held_back();
  for (const std::string& text : warnings) write_loader_warning(warn, tally.lines(), text);
  tally.write_summary();
  return tally.refused() == 0;
}

}  // namespace tab
