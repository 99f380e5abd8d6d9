#include "dumper/spill_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dumper/record_dumper.h"
#include "dumper/text_writer.h"
#include "format/error.h"

namespace tab {

std::optional<DumpOptions> parse_spill_command_line(const std::vector<std::string>& args) {
  DumpOptions o;
  std::size_t i = 0;
  for (; i < args.size() && !args[i].empty() && args[i][0] == '-'; ++i) {
    if (InfoRequest r = info_request(args[i]); r != InfoRequest::kNone) {
      o.info = r;
      return o;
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
          return std::nullopt;
      }
    }
  }
  if (args.size() - i != 1) return std::nullopt;
  o.database = args[i];
  return o;
}

std::string_view spill_help() {
  return "usage: tabspill [-noqsw] file\n"
         "Writes the field names and data records of a database file as comma-separated\n"
         "text on standard output.\n"
         "\n"
         "  -n         no header line: the first line is the first record\n"
         "  -o         leave out the note fields\n"
         "  -q         quiet: print no warnings\n"
         "  -s         write bytes 0x80 to 0xFE of texts as they are, not as octal escapes\n"
         "  -w         wrap output lines near 70 columns (tabfill joins them again)\n"
         "  --help     print this help and exit\n"
         "  --version  print the version and exit\n"
         "\n"
         "Options come first and may be grouped (-nq). Exit status: 0 after a complete\n"
         "dump, 1 after an error. See tabspill(1).\n";
}

namespace {

// Reads and checks the 29-byte database header; returns where the records
// start.
std::uint64_t check_header(const DumpOptions& options, ByteFile& db, Output& warn) {
  char bytes[kDatabaseHeaderSize];
  if (db.read_at(0, bytes, 4) < 4 || std::string_view(bytes, 4) != kSignature) {
    throw Error("tabspill: not a valid database");
  }
  if (db.read_at(4, bytes + 4, kDatabaseHeaderSize - 4) < kDatabaseHeaderSize - 4) {
    throw Error("tabspill: read error");
  }
  DatabaseHeader header = DatabaseHeader::from(std::string_view(bytes, sizeof bytes));
  if (!header.version_ok()) throw Error("tabspill: wrong version of database format");
  if (options.warnings) {
    if (header.kind() == kKindWorldTime) {
      warn.write("warning: world time databases cannot be loaded with tabfill\n");
    } else if (header.kind() == kKindAppointmentBook) {
      warn.write("warning: appointment book databases cannot be loaded with tabfill\n");
    }
    warn.flush();
  }
  return kDatabaseHeaderSize;
}

// Closes the descriptor on every path out.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() { ::close(fd_); }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;

 private:
  int fd_;
};

}  // namespace

void dump_database(const DumpOptions& options, ByteFile& db, Output& out, Output& warn) {
  TextWriter writer(out, options.raw_8bit, options.wrap);
  try {
    std::uint64_t records_start = check_header(options, db, warn);
    RecordDumper dumper(options, db, writer, warn);
    dumper.field_pass(records_start);
    dumper.record_pass(records_start);
  } catch (const Error&) {
    // The lines written so far still reach the output, then the error.
    try {
      out.flush();
    } catch (const Error&) {
    }
    throw;
  }
  out.flush();
}

void run_tabspill(const DumpOptions& options, Output& out, Output& warn) {
  if (options.info != InfoRequest::kNone) {
    out.write(options.info == InfoRequest::kHelp ? spill_help() : version_text("tabspill"));
    out.flush();
    return;
  }
  const std::string cant_open = "tabspill: can't open database";
  int fd = ::open(options.database.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Error(with_system_error(cant_open, errno));
  FdCloser closer(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) throw Error(with_system_error(cant_open, errno));
  if (S_ISDIR(st.st_mode)) throw Error(with_system_error(cant_open, EISDIR));
  FdFile db(fd);
  dump_database(options, db, out, warn);
}

}  // namespace tab
