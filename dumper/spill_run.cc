#include "dumper/spill_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "common/fd.h"
#include "dumper/field_listing.h"
#include "dumper/header_check.h"
#include "dumper/messages.h"
#include "dumper/record_dumper.h"
#include "dumper/text_writer.h"
#include "format/error.h"

namespace tab {

namespace {

// Applies one long option; false for one the dumper does not know.
bool long_option(std::string_view arg, DumpOptions& o) {
  if (arg == "--fields") {
    if (o.output == SpillOutput::kDump) o.output = SpillOutput::kFieldListing;
  } else if (arg == "--header") {
    o.output = SpillOutput::kHeaderLine;
  } else if (arg == "--json") {
    o.json = true;
  } else {
    return false;
  }
  return true;
}

// The field listing has no records to shape and no line to wrap, and JSON
// has no escapes; the header line is the dump's first line, so -n would
// leave nothing.
bool options_apply(const DumpOptions& o) {
  switch (o.output) {
    case SpillOutput::kDump:
      return !o.json;
    case SpillOutput::kFieldListing:
      return o.header_line && o.note_fields && !o.wrap && !(o.json && o.raw_8bit);
    case SpillOutput::kHeaderLine:
      return o.header_line && !o.json;
  }
  return false;
}

}  // namespace

DumpOptions parse_spill_command_line(const std::vector<std::string>& args) {
  DumpOptions o;
  std::size_t i = 0;
  for (; i < args.size() && !args[i].empty() && args[i][0] == '-'; ++i) {
    if (InfoRequest r = info_request(args[i]); r != InfoRequest::kNone) {
      o.info = r;
      return o;
    }
    if (args[i].starts_with("--")) {
      if (!long_option(args[i], o)) throw Error(std::string(kSpillUsage));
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
         "       tabspill --fields [--json] [-qs] file\n"
         "       tabspill --header [-oqsw] file\n"
         "Writes the field names and data records of a database file as comma-separated\n"
         "text on standard output.\n"
         "\n"
         "  -n         no header line: the first line is the first record\n"
         "  -o         leave out the note fields\n"
         "  -q         quiet: print no warnings\n"
         "  -s         write bytes 0x80 to 0xFE of texts as they are, not as octal escapes\n"
         "  -w         wrap output lines near 70 columns (tabfill joins them again)\n"
         "  --fields   list the field definitions instead: position, name, type, mask or\n"
         "             choice value, and whether tabfill loads the field\n"
         "  --json     with --fields: the list as a JSON array of objects\n"
         "  --header   write only the header line, the first line of the dump\n"
         "  --help     print this help and exit\n"
         "  --version  print the version and exit\n"
         "\n"
         "Options come first and may be grouped (-nq). Exit status: 0 after a complete\n"
         "dump, 1 after an error. See tabspill(1).\n";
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

void dump_database(const DumpOptions& options, ByteFile& db, Output& out, Output& warn) {
  TextWriter writer(out, options.raw_8bit, options.wrap);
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
  if (options.json) {
    write_field_json(listing, out);
  } else {
    write_field_table(listing, options.raw_8bit, out);
  }
  out.flush();
}

}  // namespace tab
