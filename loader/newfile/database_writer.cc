/*
 * Writes the new database through out_ and keeps a second descriptor, held_, on the same open
 * file. The order is create(), write_header(), the records, then finish(): layout_ learns each
 * offset on the way, and finish() turns these into the index table and the final header.
 */
#include "loader/newfile/database_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "format/error.h"
#include "format/record_keeping.h"
#include "loader/files/derived_files.h"
#include "loader/run/interrupt_cleanup.h"
#include "loader/run/messages.h"

namespace tab {

DatabaseWriter::~DatabaseWriter() {
  if (held_.valid()) remove_held_file(out_.name().c_str(), held_.get());
}

void DatabaseWriter::create(const std::string& name, const FileAccess& access,
                            const std::string& database) {
  // A signal that comes before the file is recorded for removal waits.
  const InterruptsHeld held_back;
  Fd fd = claim_new_file(name);
  // A duplicate stays open when finish() closes out_. The destructor acts only on held_, so a
  // failure here removes the file itself, with errno saved before the removal can change it.
  Fd held(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
  if (!held.valid()) {
    const int e = errno;
    remove_held_file(name.c_str(), fd.get());
    loader_fail_errno(0, "can't create .new file: " + name, e);
  }
  out_.attach(std::move(fd), name);
  held_ = std::move(held);
  remove_on_interrupt(name, held_.get());
  at_line(0, [&] { give_access(access, database, out_.fd(), name); });
  layout_ = NewFileLayout(name);
}

void DatabaseWriter::write_header(const DatabaseHeader& header) {
  header_ = header;
  out_.write(header_.view(), "can't write database header");
}

void DatabaseWriter::index_header_record() {
  layout_.add_location(header_.own_record(), kHeaderRecordOffset);
}

void DatabaseWriter::write_record(const RecordHeader& h, std::string_view body,
                                  std::string_view what) {
  // The position is taken before the header goes out, as the index points at the record's start; a
  // record the layout refuses writes nothing.
  layout_.add_location(h, out_.position());
  char head[kRecordHeaderSize];
  encode_record_header(h, head);
  out_.write(std::string_view(head, kRecordHeaderSize), what);
  if (!body.empty()) out_.write(body, what);
}

void DatabaseWriter::finish(std::string_view categories) {
  write_record(new_record_header(kTypeCategory, kCategoryRecordNumber, categories.size()),
               categories, "can't write category record");

  const std::string table = layout_.index_table(out_.position(), header_);
  out_.write(table, "can't write index table entry");
  out_.flush("can't write " + name());
  // The flush has to come first, or a header still in the buffer could later overwrite this one at
  // offset 0.
  if (int e = pwrite_all(out_.fd(), header_.view(), 0); e != 0) {
    throw Error(with_system_error("can't rewrite the header of " + name(), e));
  }
  out_.sync_and_close();
}

}  // namespace tab
