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
    Fd fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) loader_fail(0, "can't read database");
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) loader_fail(0, "database " + name + " is in use by another run");
      loader_fail_errno(0, "can't lock database " + name, errno);
    }
    struct stat by_name;
    if (::fstat(fd.get(), &st) != 0) loader_fail_errno(0, "can't read database " + name, errno);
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

// Creates the new file afresh, never through a link, private until it has
// the owner and permission bits of the database.
void create_new_file(LoaderRun& run, const struct stat& db) {
  const std::string& name = run.new_name;
  if (::unlink(name.c_str()) != 0 && errno != ENOENT) {
    loader_fail_errno(0, "can't remove " + name, errno);
  }
  Fd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) loader_fail(0, "can't create .new file");
  mode_t mode = db.st_mode & 07777;
  if (::fchown(fd.get(), db.st_uid, db.st_gid) != 0) {
    // Not permitted: keep our owner, but do not hand out set-id bits.
    mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
  }
  if (::fchmod(fd.get(), mode) != 0) {
    loader_fail_errno(0, "can't set the permissions of " + name, errno);
  }
  run.out.attach(std::move(fd), name);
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
  write_record(run, h, body, "can't write record");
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
      write_record(run, h, kEmptyViewpoint, "can't write viewpoint table");
      return;
    }
    default:
      copy_record(run, h, body);
  }
}

void enter(LoaderRun& run, const RecordHeader& h, std::uint64_t offset) {
  switch (run.index.enter(h, offset)) {
    case LocationIndex::Entered::kOk:
      return;
    case LocationIndex::Entered::kNumberTooLarge:
      loader_fail(run.line(), "record number " + std::to_string(h.number) + " of type " +
                                  std::to_string(h.type) + " is above " +
                                  std::to_string(kMaxRecordNumber));
    case LocationIndex::Entered::kOffsetTooLarge:
      loader_fail(run.line(), run.new_name + " would pass 16 MiB (record of type " +
                                  std::to_string(h.type) + " at offset " + std::to_string(offset) +
                                  ")");
  }
}

}  // namespace

void write_record(LoaderRun& run, const RecordHeader& h, std::string_view body,
                  std::string_view what) {
  enter(run, h, run.out.position());
  char head[kRecordHeaderSize];
  encode_record_header(h, head);
  run.out.write(std::string_view(head, kRecordHeaderSize), run.line(), what);
  if (!body.empty()) run.out.write(body, run.line(), what);
}

RecordHeader new_record_header(const LoaderRun& run, std::uint8_t type, std::uint32_t number,
                               std::size_t body_length) {
  std::size_t length = body_length + kRecordHeaderSize;
  if (length > kMaxRecordLength) {
    loader_fail(run.line(), "record of type " + std::to_string(type) + " would be " +
                                std::to_string(length) + " bytes long, more than " +
                                std::to_string(kMaxRecordLength));
  }
  if (number > kMaxRecordNumber) {
    loader_fail(run.line(), "record number " + std::to_string(number) + " of type " +
                                std::to_string(type) + " is above " +
                                std::to_string(kMaxRecordNumber));
  }
  return {type, kWrittenStatus, static_cast<std::uint16_t>(length),
          static_cast<std::uint16_t>(number)};
}

void copy_database(LoaderRun& run) {
  struct stat db;
  open_and_lock(run, db);
  check_not_database(run.new_name, db);
  check_not_database(run.backup_name, db);
  create_new_file(run, db);
  run.database_source = std::make_unique<FdSource>(run.database.get());
  run.database_in = std::make_unique<InputBuffer>(*run.database_source);

  char head[kDatabaseHeaderSize];
  if (read_database(run, head, sizeof head) < sizeof head) {
    loader_fail(0, "can't read database header");
  }
  run.header = DatabaseHeader::from(std::string_view(head, sizeof head));
  run.out.write(run.header.view(), 0, "can't write database header");
  if (!run.header.signature_ok()) loader_fail(0, "not a database file");
  if (!run.header.version_ok()) loader_fail(0, "wrong version of database format");
  if (run.header.kind() == kKindAppointmentBook) {
    loader_fail(0, "can't handle appointment book databases");
  }
  if (run.header.kind() == kKindWorldTime) loader_fail(0, "can't handle world time databases");
  RecordHeader own = run.header.own_record();
  if (own.type >= kRecordTypeCount) {
    loader_fail(0,
                "record type " + std::to_string(own.type) + " of the database header is above 31");
  }
  enter(run, own, kHeaderRecordOffset);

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
  if (run.fields.empty()) loader_fail(0, "no FIELDDEF records found in database");
  run.categories.close_if_empty();
}

void finish_database(LoaderRun& run) {
  const long line = run.line();
  std::string categories = run.categories.record_body();
  write_record(run, new_record_header(run, kTypeCategory, 0, categories.size()), categories,
               "can't write category record");

  const std::uint64_t index_at = run.out.position();
  if (index_at > kMaxIndexedOffset) {
    loader_fail(line, run.new_name + " would pass 16 MiB (index table at offset " +
                          std::to_string(index_at) + ")");
  }
  const std::size_t total = run.index.total();
  if (total > LocationIndex::kMaxEntries) {
    loader_fail(line, "too many index entries (" + std::to_string(total) + ", at most " +
                          std::to_string(LocationIndex::kMaxEntries) + ")");
  }
  std::string table;
  run.index.write_table(table);
  run.out.write(table, line, "can't write index table entry");

  run.header.set_index_offset(static_cast<std::uint32_t>(index_at));
  run.header.set_flags(run.header.flags() | kIndexWrittenFlag);
  run.header.set_index_count(static_cast<std::uint16_t>(total));
  run.out.flush(line, "can't write " + run.new_name);
  if (int e = pwrite_all(run.out.fd(), run.header.view(), 0); e != 0) {
    loader_fail_errno(line, "can't rewrite the header of " + run.new_name, e);
  }
  run.out.sync_and_close(line);
}

}  // namespace tab
