#include "dumper/spill_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>

#include "common/fd.h"
#include "common/long_option.h"
#include "dumper/csv_writer.h"
#include "dumper/field_listing.h"
#include "dumper/header_check.h"
#include "dumper/json_writer.h"
#include "dumper/messages.h"
#include "dumper/record_dumper.h"
#include "dumper/text_writer.h"
#include "format/error.h"

namespace tab {

namespace {

// Applies the long option at args[i], moving i past a separate value;
// false for one the dumper does not know.
bool long_option(const std::vector<std::string>& args, std::size_t& i, DumpOptions& o,
                 bool& form_given) {
  const std::string& arg = args[i];
  if (arg == "--fields") {
    if (o.output == SpillOutput::kDump) o.output = SpillOutput::kFieldListing;
  } else if (arg == "--header") {
    o.output = SpillOutput::kHeaderLine;
  } else if (arg == "--csv" || arg == "--json") {
    if (form_given) return false;
    form_given = true;
    o.form = arg == "--csv" ? DumpForm::kCsv : DumpForm::kJson;
  } else if (arg == "--bom") {
    o.bom = true;
  } else if (auto charset = long_option_value(args, i, "--charset")) {
    o.charset = *charset;
  } else {
    return false;
  }
  return true;
}

// The field listing has no records to shape and no line to wrap, and JSON
// has no escapes; the header line is the dump's first line, so -n would
// leave nothing. CSV and JSON Lines are UTF-8 without escapes or wrapping;
// JSON has no header line; the byte order mark is CSV's, and a character
// set is named only for the UTF-8 forms.
bool options_apply(const DumpOptions& o) {
  const bool utf8 =
      o.form == DumpForm::kCsv || (o.form == DumpForm::kJson && o.output == SpillOutput::kDump);
  if ((o.bom && o.form != DumpForm::kCsv) || (!o.charset.empty() && !utf8)) return false;
  if (utf8 && (o.raw_8bit || o.wrap)) return false;
  switch (o.output) {
    case SpillOutput::kDump:
      return o.form != DumpForm::kJson || o.header_line;
    case SpillOutput::kFieldListing:
      return o.header_line && o.note_fields && !o.wrap && o.form != DumpForm::kCsv &&
             !(o.form == DumpForm::kJson && o.raw_8bit);
    case SpillOutput::kHeaderLine:
      return o.header_line && o.form != DumpForm::kJson;
  }
  return false;
}

}  // namespace

DumpOptions parse_spill_command_line(const std::vector<std::string>& args) {
  DumpOptions o;
  bool form_given = false;
  std::size_t i = 0;
  for (; i < args.size() && !args[i].empty() && args[i][0] == '-'; ++i) {
    if (InfoRequest r = info_request(args[i]); r != InfoRequest::kNone) {
      o.info = r;
      return o;
    }
    if (args[i].starts_with("--")) {
      if (!long_option(args, i, o, form_given)) throw Error(std::string(kSpillUsage));
      continue;
    }
    for (char c : std::string_view(args[i]).substr(1)) {
      switch (c) {
        case 'n':
          o.header_line = false;
          break;
        case 'o':
          o.note_fields = false;
          break;
        case 'q':
          o.warnings = false;
          break;
        case 's':
          o.raw_8bit = true;
          break;
        case 'w':
          o.wrap = true;
          break;
        default:
          throw Error(std::string(kSpillUsage));
      }
    }
  }
  if (args.size() - i != 1 || !options_apply(o)) throw Error(std::string(kSpillUsage));
  o.database = args[i];
  return o;
}

std::string_view spill_help() {
  return "usage: tabspill [-noqsw] file\n"
         "       tabspill --csv [--bom] [--charset NAME] [-noq] file\n"
         "       tabspill --json [--charset NAME] [-oq] file\n"
         "       tabspill --fields [-qs] file\n"
         "       tabspill --fields --json [-q] file\n"
         "       tabspill --header [-oqsw] file\n"
         "       tabspill --header --csv [--bom] [--charset NAME] [-oq] file\n"
         "       tabspill --help | --version\n"
         "Writes the field names and data records of a database file as comma-separated\n"
         "text on standard output.\n"
         "\n"
         "  -n         no header line: the first line is the first record\n"
         "  -o         leave out the note fields\n"
         "  -q         quiet: print no warnings\n"
         "  -s         write bytes 0x80 to 0xFE of texts as they are, not as octal escapes\n"
         "  -w         wrap output lines near 70 columns (tabfill joins them again)\n"
         "  --csv      write RFC 4180 CSV in UTF-8 (CR LF line ends)\n"
         "  --bom      with --csv: a UTF-8 byte order mark first, for spreadsheets\n"
         "  --json     write JSON Lines in UTF-8, one object per record; with --fields:\n"
         "             the list as a JSON array of objects\n"
         "  --charset NAME\n"
         "             with --csv or --json: the character set of the database's texts,\n"
         "             any name iconv knows (default ISO-8859-1)\n"
         "  --fields   list the field definitions instead: position, name, type, mask or\n"
         "             choice value, and whether tabfill loads the field\n"
         "  --header   write only the header line, the first line of the dump, also\n"
         "             when --fields is given\n"
         "  --help     print this help and exit\n"
         "  --version  print the version and exit\n"
         "\n"
         "Options come first and may be grouped (-nq). -s and -w apply only to the\n"
         "native text. Exit status: 0 after a complete dump, 1 after an error; a pipe\n"
         "whose reader has gone ends it by SIGPIPE, as any filter. See tabspill(1).\n";
}

namespace {

// Checks the database header and warns of a kind tabfill refuses; returns
// where the records start.
std::uint64_t check_header(const DumpOptions& options, ByteFile& db, Output& warn) {
  DatabaseHeader header = read_database_header(db);
  if (std::string_view kind = unloadable_kind(header); options.warnings && !kind.empty()) {
    write_warning(warn, kind);
  }
  return kDatabaseHeaderSize;
}

// The lines written before an error still reach the output, then the
// error is reported; a failure of this last write is not.
void flush_quietly(Output& out) {
  try {
    out.flush();
  } catch (const Error&) {
  }
}

}  // namespace

namespace {

Charset open_charset(const DumpOptions& options) {
  const std::string_view name = options.charset.empty() ? kDefaultCharset : options.charset;
  std::optional<Charset> charset = Charset::open(name);
  if (!charset) dumper_fail("unknown character set '" + std::string(name) + "'");
  return std::move(*charset);
}

std::unique_ptr<ValueWriter> make_writer(const DumpOptions& options, Output& out,
                                         std::optional<Charset>& charset) {
  if (options.form == DumpForm::kText) {
    return std::make_unique<TextWriter>(out, options.raw_8bit, options.wrap);
  }
  charset = open_charset(options);
  if (options.form == DumpForm::kCsv)
    return std::make_unique<CsvWriter>(out, *charset, options.bom);
  return std::make_unique<JsonWriter>(out, *charset);
}

}  // namespace

void dump_database(const DumpOptions& options, ByteFile& db, Output& out, Output& warn) {
  std::optional<Charset> charset;
  std::unique_ptr<ValueWriter> writer_of_form = make_writer(options, out, charset);
  ValueWriter& writer = *writer_of_form;
  try {
    std::uint64_t records_start = check_header(options, db, warn);
    RecordDumper dumper(options, db, writer, warn);
    dumper.field_pass(records_start);
    if (options.output == SpillOutput::kDump) dumper.record_pass(records_start);
  } catch (const Error&) {
    flush_quietly(out);
    throw;
  } catch (const std::bad_alloc&) {
    flush_quietly(out);
    throw;
  }
  out.flush();
}

void run_tabspill(const DumpOptions& options, Output& out, Output& warn) {
  if (options.info != InfoRequest::kNone) {
    return write_info(options.info, spill_help(), "tabspill", out);
  }
  const std::string cant_open = "can't open database";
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
  FdFile db(fd.get());
  if (options.output != SpillOutput::kFieldListing) return dump_database(options, db, out, warn);
  const FieldListing listing = read_field_listing(db);
  if (options.form == DumpForm::kJson) {
    write_field_json(listing, out);
  } else {
    write_field_table(listing, options.raw_8bit, out);
  }
  out.flush();
}

}  // namespace tab
