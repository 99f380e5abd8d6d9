#include "loader/copy/copy_pass.h"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>

#include "format/acceptance.h"
#include "format/bytes.h"
#include "format/record_framing.h"
#include "format/record_keeping.h"
#include "loader/run/messages.h"

namespace tab {

namespace {

// Refuses a header the loader cannot load: no signature, another version,
// a kind it cannot handle, an own record of a type above 31.
void refuse_unloadable(const DatabaseHeader& header) {
  if (!header.signature_ok()) loader_fail(0, "not a database file");
  if (!header.version_ok()) loader_fail(0, "wrong version of database format");
  if (const std::optional<DatabaseRefusal> kind = kind_refusal(header)) {
    loader_fail(0, *kind == DatabaseRefusal::kAppointmentBook
                       ? "can't handle appointment book databases"
                       : "can't handle world time databases");
  }
  const RecordHeader own = header.own_record();
  if (record_refusal(own)) {
    loader_fail(0,
                "record type " + std::to_string(own.type) + " of the database header is above 31");
  }
}

// A file that ends inside a record, its record header included.
constexpr std::string_view kCutRecord = "read error in middle of record";

}  // namespace

void check_database_header(int fd, const std::string& name) {
  char head[kDatabaseHeaderSize];
  std::size_t got = 0;
  while (got < sizeof head) {
    const ssize_t n = ::pread(fd, head + got, sizeof head - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) loader_fail_errno(0, "can't read database: " + name, errno);
    if (n == 0) loader_fail(0, "can't read database header");
    got += static_cast<std::size_t>(n);
  }
  refuse_unloadable(DatabaseHeader::from(std::string_view(head, sizeof head)));
}

namespace {

// Reads the database from the start: its header, then its records up to
// the INDEX record or the end of the file, and learns the database as it
// goes. Bytes are read forward only.
class CopyPass {
 public:
  CopyPass(ByteSource& database, const std::string& name, bool append, RecordSink& sink)
      : in_(database),
        name_(name),
        mode_(append ? LoadMode::kAppend : LoadMode::kReplace),
        sink_(sink) {}

  // Reads the database header and hands it to the sink. check_database_header
  // has refused it or let it through, on the same locked database.
  void copy_header() {
    char head[kDatabaseHeaderSize];
    if (read(head, sizeof head) < sizeof head) loader_fail(0, "can't read database header");
    header_ = DatabaseHeader::from(std::string_view(head, sizeof head));
    at_line(0, [&] { sink_.write_header(header_); });
    at_line(0, [&] { sink_.index_header_record(); });
  }

  // Reads the records up to the INDEX record or the end of the file and
  // hands each to handle_record; refuses a file cut short.
  void copy_records() {
    std::string body;
    for (;;) {
      const std::uint64_t at = offset_;
      char rh[kRecordHeaderSize];
      const Frame frame = frame_record(std::string_view(rh, read(rh, sizeof rh)));
      if (ends_stream(frame.boundary, at)) break;
      const RecordHeader& h = frame.header;
      if (record_refusal(h)) {
        loader_fail(0, "record type " + std::to_string(h.type) + " at offset " +
                           std::to_string(at) + " of the database is above 31");
      }
      if (frame.boundary == Boundary::kLengthBelowHeader) {
        loader_fail(0, "record length " + std::to_string(h.length) + " at offset " +
                           std::to_string(at) + " of the database is below 6");
      }
      if (dropped(h)) {
        if (pass_over(h.body_length()) < h.body_length()) {
          loader_fail(0, kCutRecord);
        }
        continue;
      }
      body.resize(h.body_length());
      if (!body.empty() && read(body.data(), body.size()) < body.size()) {
        loader_fail(0, kCutRecord);
      }
      handle_record(h, body);
    }
    if (definitions_refusal(learned_.fields.size())) {
      loader_fail(0, "no FIELDDEF records found in database");
    }
    learned_.categories.close_if_empty();
  }

  CopiedDatabase learned() && { return std::move(learned_); }

 private:
  // Whether the stream ends at the boundary `at`, framed as `boundary`: at
  // the INDEX record, or at the end of the file unless the records after it
  // were cut off (cut_before_index). A file that ends inside a record
  // header, or at a boundary before the index table that the database
  // header names, is refused: the records after the cut are lost, and a
  // new index table would hide that.
  bool ends_stream(Boundary boundary, std::uint64_t at) const {
    if (boundary == Boundary::kCutHeader) loader_fail(0, kCutRecord);
    if (boundary == Boundary::kEndOfFile && cut_before_index(header_, at)) {
      loader_fail(0, "database " + name_ + " is cut short before its index table");
    }
    return boundary == Boundary::kIndex || boundary == Boundary::kEndOfFile;
  }

  // Reads n bytes of the database; the count read. A read error is fatal.
  std::size_t read(char* out, std::size_t n) {
    std::size_t got = in_.read(out, n);
    if (got < n && in_.error() != 0) {
      loader_fail_errno(0, "can't read database: " + name_, in_.error());
    }
    offset_ += got;
    return got;
  }

  // Passes over n bytes of the database unread; the count passed. A read
  // error is fatal.
  std::size_t pass_over(std::size_t n) {
    std::size_t got = in_.discard(n);
    if (got < n && in_.error() != 0) {
      loader_fail_errno(0, "can't read database: " + name_, in_.error());
    }
    offset_ += got;
    return got;
  }

  // The records that the new file leaves out and that tell the load
  // nothing (every FIELDDEF defines a field). Their bodies are passed over,
  // not copied out of the buffer.
  bool dropped(const RecordHeader& h) const {
    return h.type != kTypeFieldDef && record_keeping(h, mode_) == Keeping::kLeftOut;
  }

  void handle_record(RecordHeader h, std::string_view body) {
    if (h.type == kTypeFieldDef) {
      FieldDef f = FieldDef::from_body(body);
      learned_.fields.push_back(f);
      if (auto end = slot_end(f); end && *end > learned_.empty_text_offset)
        learned_.empty_text_offset = *end;
    }
    switch (record_keeping(h, mode_)) {
      case Keeping::kCopied:
        return copy_record(h, body);
      case Keeping::kEmptied: {
        static constexpr std::string_view kEmptyViewpoint{"\xFF\xFF", 2};
        h.length = static_cast<std::uint16_t>(kRecordHeaderSize + kEmptyViewpoint.size());
        at_line(0, [&] { sink_.write_record(h, kEmptyViewpoint, "can't write viewpoint table"); });
        return;
      }
      case Keeping::kCategoryList:
        return learned_.categories.start_from_body(body);
      case Keeping::kLeftOut:
        return;
    }
  }

  // Copies a record; NOTE and DATA records move the next free numbers of
  // their type past their own.
  void copy_record(const RecordHeader& h, std::string_view body) {
    at_line(0, [&] { sink_.write_record(h, body, "can't write record"); });
    RecordNumbers& next = learned_.next;
    if (h.type == kTypeNote && next.note < std::uint32_t{h.number} + 1) {
      next.note = std::uint32_t{h.number} + 1;
    }
    if (h.type == kTypeData && next.data < std::uint32_t{h.number} + 1) {
      next.data = std::uint32_t{h.number} + 1;
    }
  }

  InputBuffer in_;
  const std::string& name_;
  const LoadMode mode_;
  RecordSink& sink_;
  std::uint64_t offset_ = 0;  // bytes read from the database
  DatabaseHeader header_;     // as copy_header read it
  CopiedDatabase learned_;
};

}  // namespace

CopiedDatabase copy_database(ByteSource& database, const std::string& name, bool append,
                             RecordSink& sink) {
  CopyPass pass(database, name, append, sink);
  pass.copy_header();
  pass.copy_records();
  return std::move(pass).learned();
}

}  // namespace tab
