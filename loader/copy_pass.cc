#include "loader/copy_pass.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "format/bytes.h"
#include "loader/messages.h"

namespace tab {

namespace {

constexpr int kOpenAttempts = 10;

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens the database and takes an exclusive lock on it for the whole run.
// Another run that replaced the database between our open and our lock
// leaves us a stale file: open the name again.
void open_and_lock(LoaderRun& run, struct stat& st) {
  const std::string& name = run.options.database;
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    // O_NONBLOCK: a FIFO without a writer must not block the open; it is
    // refused below. Reads of a regular file ignore the flag.
    Fd fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) loader_fail(0, "can't read database");
    if (::fstat(fd.get(), &st) != 0) loader_fail_errno(0, "can't read database " + name, errno);
    if (S_ISDIR(st.st_mode)) loader_fail_errno(0, "can't read database " + name, EISDIR);
    if (!S_ISREG(st.st_mode))
      loader_fail(0, "can't read database " + name + ": not a regular file");
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) loader_fail(0, "database " + name + " is in use by another run");
      loader_fail_errno(0, "can't lock database " + name, errno);
    }
    struct stat by_name;
    if (::stat(name.c_str(), &by_name) == 0 && same_file(st, by_name)) {
      run.database = std::move(fd);
      return;
    }
  }
  loader_fail(0, "database " + name + " keeps being replaced");
}

// Refuses a derived name that is the database itself (a database named
// x.new or x.bak), which removing that name would destroy.
void check_not_database(const std::string& derived, const struct stat& db) {
  struct stat st;
  if (::lstat(derived.c_str(), &st) == 0 && same_file(st, db)) {
    loader_fail(0, derived + " is the database file itself");
  }
}

// Reads n bytes of the database; the count read. A read error is fatal.
std::size_t read_database(LoaderRun& run, char* out, std::size_t n) {
  std::size_t got = run.database_in->read(out, n);
  if (got < n && run.database_in->error() != 0) {
    loader_fail_errno(0, "can't read database " + run.options.database, run.database_in->error());
  }
  run.database_offset += got;
  return got;
}

void copy_record(LoaderRun& run, const RecordHeader& h, std::string_view body) {
  if (h.deleted()) return;
  run.writer.write_record(h, body, 0, "can't write record");
  if (h.type == kTypeNote && run.next_note < std::uint32_t{h.number} + 1) {
    run.next_note = std::uint32_t{h.number} + 1;
  }
  if (h.type == kTypeData && run.next_data < std::uint32_t{h.number} + 1) {
    run.next_data = std::uint32_t{h.number} + 1;
  }
}

void handle_record(LoaderRun& run, RecordHeader h, std::string_view body) {
  switch (h.type) {
    case kTypeCategory:
      if (run.options.append) run.categories.start_from_body(body);
      return;
    case kTypeFieldDef: {
      FieldDef f = FieldDef::from_body(body);
      run.fields.push_back(f);
      if (auto end = slot_end(f); end && *end > run.fixed_end) run.fixed_end = *end;
      copy_record(run, h, body);
      return;
    }
    case kTypeNote:
    case kTypeData:
      if (run.options.append) copy_record(run, h, body);
      return;
    case kTypeViewpoint: {
      static constexpr std::string_view kEmptyViewpoint{"\xFF\xFF", 2};
      h.length = static_cast<std::uint16_t>(kRecordHeaderSize + kEmptyViewpoint.size());
      run.writer.write_record(h, kEmptyViewpoint, 0, "can't write viewpoint table");
      return;
    }
    default:
      copy_record(run, h, body);
  }
}

}  // namespace

namespace {

// Opens and locks the database, refuses derived names that are the
// database itself, and creates the new file.
void open_files(LoaderRun& run) {
  struct stat db;
  open_and_lock(run, db);
  check_not_database(run.new_name, db);
  check_not_database(run.backup_name, db);
  run.writer.create(run.new_name, db);
  run.database_source = std::make_unique<FdSource>(run.database.get());
  run.database_in = std::make_unique<InputBuffer>(*run.database_source);
}

// Reads the database header, copies it to the new file and refuses
// databases the loader cannot load.
void copy_header(LoaderRun& run) {
  char head[kDatabaseHeaderSize];
  if (read_database(run, head, sizeof head) < sizeof head) {
    loader_fail(0, "can't read database header");
  }
  const DatabaseHeader header = DatabaseHeader::from(std::string_view(head, sizeof head));
  run.writer.write_header(header);
  if (!header.signature_ok()) loader_fail(0, "not a database file");
  if (!header.version_ok()) loader_fail(0, "wrong version of database format");
  if (header.kind() == kKindAppointmentBook) {
    loader_fail(0, "can't handle appointment book databases");
  }
  if (header.kind() == kKindWorldTime) loader_fail(0, "can't handle world time databases");
  RecordHeader own = header.own_record();
  if (own.type >= kRecordTypeCount) {
    loader_fail(0,
                "record type " + std::to_string(own.type) + " of the database header is above 31");
  }
  run.writer.index_header_record();
}

// Reads the records up to the INDEX record or the end of the file and
// hands each to handle_record.
void copy_records(LoaderRun& run) {
  std::string body;
  for (;;) {
    const std::uint64_t at = run.database_offset;
    char rh[kRecordHeaderSize];
    if (read_database(run, rh, sizeof rh) < sizeof rh) break;
    RecordHeader h = decode_record_header(std::string_view(rh, sizeof rh));
    if (h.type == kTypeIndex) break;
    if (h.type >= kRecordTypeCount) {
      loader_fail(0, "record type " + std::to_string(h.type) + " at offset " + std::to_string(at) +
                         " of the database is above 31");
    }
    if (h.length < kRecordHeaderSize) {
      loader_fail(0, "record length " + std::to_string(h.length) + " at offset " +
                         std::to_string(at) + " of the database is below 6");
    }
    body.resize(h.body_length());
    if (!body.empty() && read_database(run, body.data(), body.size()) < body.size()) {
      loader_fail(0, "read error in middle of record");
    }
    handle_record(run, h, body);
  }
}

}  // namespace

void copy_database(LoaderRun& run) {
  open_files(run);
  copy_header(run);
  copy_records(run);
  if (run.fields.empty()) loader_fail(0, "no FIELDDEF records found in database");
  run.categories.close_if_empty();
}

void finish_database(LoaderRun& run) {
  run.writer.finish(run.categories.record_body(), run.line());
}

}  // namespace tab
