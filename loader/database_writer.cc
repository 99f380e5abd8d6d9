/*
 * Writes the new file front to back: create claims it, the database header goes first, records
 * follow, and finish ends it with the categories and the index table. Each record's place is noted
 * in layout_ as it is written, for the table built last.
 */
#include "loader/database_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "format/record_keeping.h"
#include "loader/messages.h"
#include "loader/own_files.h"

namespace tab {

void DatabaseWriter::create(const std::string& name, const FileAccess& access,
                            const std::string& database) {
  Fd fd = claim_new_file(name);
  // The duplicate shares the lock of `fd`, so the lock outlasts the descriptor that out_ closes.
  held_ = Fd(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
  if (!held_.valid()) loader_fail_errno(0, "can't create .new file: " + name, errno);
  give_access(access, database, fd.get(), name, 0);
  out_.attach(std::move(fd), name);
  layout_ = NewFileLayout(name);
}

void DatabaseWriter::write_header(const DatabaseHeader& header) {
  header_ = header;
  out_.write(header_.view(), 0, "can't write database header");
}

void DatabaseWriter::index_header_record() {
  layout_.add_location(header_.own_record(), kHeaderRecordOffset, 0);
}

void DatabaseWriter::write_record(const RecordHeader& h, std::string_view body, long line,
                                  std::string_view what) {
  // Taken before the record header goes out, so that the entry points at the record's first byte.
  layout_.add_location(h, out_.position(), line);
  char head[kRecordHeaderSize];
  encode_record_header(h, head);
  out_.write(std::string_view(head, kRecordHeaderSize), line, what);
  if (!body.empty()) out_.write(body, line, what);
}

void DatabaseWriter::finish(std::string_view categories, long line) {
  write_record(new_record_header(kTypeCategory, kCategoryRecordNumber, categories.size(), line),
               categories, line, "can't write category record");

  const std::string table = layout_.index_table(out_.position(), header_, line);
  out_.write(table, line, "can't write index table entry");
  // Must precede the pwrite: a first header still buffered would otherwise land over the one
  // rewritten at offset 0.
  out_.flush(line, "can't write " + name());
  if (int e = pwrite_all(out_.fd(), header_.view(), 0); e != 0) {
    loader_fail_errno(line, "can't rewrite the header of " + name(), e);
  }
  out_.sync_and_close(line);
}

}  // namespace tab
