#include "loader/database_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "loader/messages.h"
#include "loader/own_files.h"

namespace tab {

void DatabaseWriter::create(const std::string& name, const FileAccess& access,
                            const std::string& database) {
  Fd fd = claim_new_file(name);
  held_ = Fd(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
  if (!held_.valid()) loader_fail_errno(0, "can't create .new file: " + name, errno);
  give_access(access, database, fd.get(), name, 0);
  out_.attach(std::move(fd), name);
}

void DatabaseWriter::write_header(const DatabaseHeader& header) {
  header_ = header;
  out_.write(header_.view(), 0, "can't write database header");
}

void DatabaseWriter::index_header_record() {
  enter(header_.own_record(), kHeaderRecordOffset, 0);
}

void DatabaseWriter::enter(const RecordHeader& h, std::uint64_t offset, long line) {
  switch (index_.enter(h, offset)) {
    case LocationIndex::Entered::kOk:
      return;
    case LocationIndex::Entered::kNumberTooLarge:
      loader_fail(line, "record number " + std::to_string(h.number) + " of type " +
                            std::to_string(h.type) + " is above " +
                            std::to_string(kMaxRecordNumber));
    case LocationIndex::Entered::kOffsetTooLarge:
      loader_fail(line, name() + " would pass 16 MiB (record of type " + std::to_string(h.type) +
                            " at offset " + std::to_string(offset) + ")");
  }
}

void DatabaseWriter::write_record(const RecordHeader& h, std::string_view body, long line,
                                  std::string_view what) {
  enter(h, out_.position(), line);
  char head[kRecordHeaderSize];
  encode_record_header(h, head);
  out_.write(std::string_view(head, kRecordHeaderSize), line, what);
  if (!body.empty()) out_.write(body, line, what);
}

void DatabaseWriter::finish(std::string_view categories, long line) {
  write_record(new_record_header(kTypeCategory, 0, categories.size(), line), categories, line,
               "can't write category record");

  const std::uint64_t index_at = out_.position();
  if (index_at > kMaxIndexedOffset) {
    loader_fail(line, name() + " would pass 16 MiB (index table at offset " +
                          std::to_string(index_at) + ")");
  }
  const std::size_t total = index_.total();
  if (total > LocationIndex::kMaxEntries) {
    loader_fail(line, "too many index entries (" + std::to_string(total) + ", at most " +
                          std::to_string(LocationIndex::kMaxEntries) + ")");
  }
  std::string table;
  index_.write_table(table);
  out_.write(table, line, "can't write index table entry");

  header_.set_index_offset(static_cast<std::uint32_t>(index_at));
  header_.set_flags(header_.flags() | kIndexWrittenFlag);
  header_.set_index_count(static_cast<std::uint16_t>(total));
  out_.flush(line, "can't write " + name());
  if (int e = pwrite_all(out_.fd(), header_.view(), 0); e != 0) {
    loader_fail_errno(line, "can't rewrite the header of " + name(), e);
  }
  out_.sync_and_close(line);
}

}  // namespace tab
