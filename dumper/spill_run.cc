#include "dumper/spill_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "common/csv_delimiter.h"
#include "common/fd.h"
#include "dumper/csv_writer.h"
#include "dumper/database_header.h"
#include "dumper/database_survey.h"
#include "dumper/field_listing.h"
#include "dumper/json_writer.h"
#include "dumper/messages.h"
#include "dumper/record_dumper.h"
#include "dumper/survey_report.h"
#include "dumper/text_writer.h"
#include "format/acceptance.h"
#include "format/error.h"

namespace tab {

namespace {

// Checks the database header and warns of a kind tabfill refuses.
DatabaseHeader check_header(const DumpOptions& options, ByteFile& db, Output& warn) {
  const DatabaseHeader header = read_database_header(db);
  if (const std::optional<DatabaseRefusal> kind = kind_refusal(header); options.warnings && kind) {
    write_dumper_warning(warn, refusal_sentence(*kind));
  }
  return header;
}

// The lines written before an error still reach the output, then the
// error is reported; a failure of this last write is not.
void flush_quietly(Output& out) {
  try {
    out.flush();
  } catch (const Error&) {
  }
}

HighBytes high_bytes(const DumpOptions& options) {
  return options.raw_8bit ? HighBytes::kRaw : HighBytes::kEscaped;
}

// The character set of --charset.
Charset open_charset(const DumpOptions& options) {
  const std::string_view name = options.charset.empty() ? kDefaultCharset : options.charset;
  std::optional<Charset> charset = Charset::open(name);
  if (!charset) dumper_fail(charset_refusal_text(*Charset::refusal(name), name));
  return std::move(*charset);
}

// The shape of the CSV that --bom, --delimiter and --quote-all ask for.
CsvStyle csv_style(const DumpOptions& options) {
  return {.bom = options.bom ? ByteOrderMark::kFirst : ByteOrderMark::kNone,
          .delimiter = options.delimiter.value_or(kDefaultCsvDelimiter),
          .quoting = options.quote_all ? CsvQuoting::kAllTexts : CsvQuoting::kWhereNeeded};
}

// The texts of the database `db` in the character set of --charset.
Utf8Values utf8_values(const DumpOptions& options, const ByteFile& db) {
  return Utf8Values(open_charset(options), db.name());
}

// The writer of the form asked for. A UTF-8 form opens its character set
// here, so that one it cannot take is refused before the database is read.
std::unique_ptr<ValueWriter> make_writer(const DumpOptions& options, const ByteFile& db,
                                         Output& out) {
  switch (options.form) {
    case DumpForm::kText:
      return std::make_unique<TextWriter>(out, high_bytes(options),
                                          options.wrap ? LineWrap::kWrapped : LineWrap::kNone);
    case DumpForm::kCsv:
      return std::make_unique<CsvWriter>(out, utf8_values(options, db), csv_style(options));
    case DumpForm::kJson:
      return std::make_unique<JsonWriter>(out, utf8_values(options, db));
  }
  return nullptr;
}

}  // namespace

void dump_database(const DumpOptions& options, ByteFile& db, Output& out, Output& warn) {
  const std::unique_ptr<ValueWriter> writer = make_writer(options, db, out);
  try {
    const DatabaseHeader header = check_header(options, db, warn);
    RecordDumper dumper({.header_line = options.header_line,
                         .note_fields = options.note_fields,
                         .warnings = options.warnings},
                        db, header, *writer, warn);
    const std::string damage = dumper.field_pass();
    if (options.output == SpillOutput::kDump) {
      dumper.record_pass();
    } else if (!damage.empty()) {
      // The header line alone: the damage follows it as it follows a dump.
      throw Error(damage);
    }
  } catch (const Error&) {
    flush_quietly(out);
    throw;
  } catch (const std::bad_alloc&) {
    flush_quietly(out);
    throw;
  }
  out.flush();
}

void write_survey(const DumpOptions& options, ByteFile& db, std::uint64_t size, Output& out) {
  std::optional<Charset> charset;
  if (options.form == DumpForm::kJson) charset.emplace(open_charset(options));
  const DatabaseSurvey survey = survey_database(db);
  if (charset) {
    write_survey_json(survey, size, *charset, options.database, out);
  } else {
    write_survey_table(survey, size, high_bytes(options), out);
  }
  out.flush();
  if (!survey.damage.empty()) throw Error(survey.damage);
}

void run_tabspill(const DumpOptions& options, Output& out, Output& warn) {
  if (options.info != InfoRequest::kNone) {
    return write_info(options.info, dumper_help(), "tabspill", out);
  }
  const std::string cant_open = "can't open database: " + options.database;
  // O_NONBLOCK: a FIFO without a writer must not block the open; it is
  // refused below with every other file that is not a regular file (the
  // dump reads the database twice, by position). Reads of a regular file
  // ignore the flag.
  Fd fd(::open(options.database.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) dumper_fail_errno(cant_open, errno);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) dumper_fail_errno(cant_open, errno);
  if (S_ISDIR(st.st_mode)) dumper_fail_errno(cant_open, EISDIR);
  if (!S_ISREG(st.st_mode)) dumper_fail(cant_open + ": not a regular file");
  FdFile db(fd.get(), options.database);
  if (options.output == SpillOutput::kSurvey) {
    return write_survey(options, db, static_cast<std::uint64_t>(st.st_size), out);
  }
  if (options.output != SpillOutput::kFieldListing) return dump_database(options, db, out, warn);
  const FieldListing listing = read_field_listing(db);
  if (options.form == DumpForm::kJson) {
    write_field_json(listing, out);
  } else {
    write_field_table(listing, high_bytes(options), out);
  }
  out.flush();
}

}  // namespace tab
