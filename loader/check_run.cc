#include "loader/check_run.h"

#include <new>

#include "format/error.h"
#include "loader/discarding_writer.h"
#include "loader/header_mapping.h"
#include "loader/link_target.h"
#include "loader/loader_run.h"
#include "loader/messages.h"
#include "loader/own_files.h"
#include "loader/record_builder.h"

namespace tab {

namespace {

std::string counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

void CheckReport::refuse(const std::string& message) {
  if (messages.size() < kMaxLineMessages) messages.push_back(message);
  ++refused;
}

std::vector<std::string> CheckReport::lines_to_print() const {
  std::vector<std::string> out = messages;
  if (refused > messages.size()) {
    out.push_back(loader_message(
        lines, counted(refused - messages.size(), "more line", "more lines") + " refused"));
  }
  if (!fatal.empty()) {
    out.push_back(fatal);
  } else {
    out.push_back(loader_message(lines, counted(records, "record", "records") +
                                            " would be loaded, " +
                                            counted(refused, "line", "lines") + " refused"));
  }
  return out;
}

void check_lines(ValueReader& reader, CopiedDatabase copied, RecordSink& sink,
                 CheckReport& report) {
  const std::vector<std::size_t> columns = map_header_line(reader, copied.fields);
  RecordBuilder builder(copied.fields, copied.empty_text_offset, columns);
  reader.set_value_limit(builder.value_limit());
  RecordNumbers next = copied.next;
  CategoryList& categories = copied.categories;
  for (;;) {
    report.lines = reader.line_counter();
    bool more = false;
    try {
      more = reader.read_line();
    } catch (const Error& e) {
      if (!reader.skip_bad_line()) throw;
      report.refuse(e.what());
      continue;
    }
    if (!more) break;
    const long line = reader.line_counter();
    report.lines = line;
    // A refused line adds no category name for the lines after it.
    const CategoryList before = categories;
    try {
      builder.encode_line(reader, next, categories, line);
    } catch (const Error& e) {
      categories = before;
      report.refuse(e.what());
      continue;
    }
    next = builder.write_line(reader, next, sink, line);
    ++report.records;
  }
  sink.finish(categories.record_body(), reader.line_counter());
}

CheckReport run_check(const LoaderOptions& options) {
  CheckReport report;
  try {
    // The steps of a load up to the new file, in the same order, and the
    // same refusals.
    LoaderOptions resolved = options;
    resolved.database = follow_links(options.database);
    const DerivedNames names = derive_names(resolved.database);
    const LockedDatabase database = lock_database(resolved.database);
    check_database(database, resolved.database, names);
    Fd input = open_input(resolved, names);
    check_claimable(names.new_name);
    DiscardingWriter sink(names.new_name);
    FdSource database_source(database.fd.get());
    CopiedDatabase copied =
        copy_database(database_source, resolved.database, resolved.append, sink);
    FdSource source(input.valid() ? input.get() : 0);
    const std::unique_ptr<ValueReader> values = input_reader(resolved, source);
    ValueReader& reader = *values;
    check_lines(reader, std::move(copied), sink, report);
    if (int e = input.close(); e != 0) {
      loader_fail_errno(reader.line_counter(), "can't close " + *options.input, e);
    }
  } catch (const Error& e) {
    report.fatal = e.what();
  } catch (const std::bad_alloc&) {
    report.fatal = loader_message(report.lines, "out of memory");
  }
  return report;
}

}  // namespace tab
