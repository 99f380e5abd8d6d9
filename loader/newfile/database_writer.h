// The new database file: created beside the database, written record by
// record through one buffer while the location index learns where each
// record lies, and finished with the CATEGORY record, the index table and
// the rewritten header.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "common/fd.h"
#include "format/layout.h"
#include "loader/files/file_access.h"
#include "loader/newfile/new_file_layout.h"
#include "loader/newfile/output_file.h"
#include "loader/newfile/record_sink.h"

namespace tab {

class DatabaseWriter final : public RecordSink {
 public:
  DatabaseWriter() = default;
  // Removes the new file when its name still names it: a failed load
  // leaves none. After the swap the name no longer names it (it is the
  // database), or names another run's file, which stays.
  ~DatabaseWriter() override;
  DatabaseWriter(DatabaseWriter&&) = default;
  DatabaseWriter& operator=(DatabaseWriter&&) = delete;

  // Takes `name` for this run (claim_new_file: a stale file of an earlier
  // run is removed, the file is created afresh and locked), records it for
  // removal by a signal that ends the run (remove_on_interrupt), and gives
  // it the access of `database` (give_access). The file is made before any
  // input is read: its refusals are loader messages at line 0.
  void create(const std::string& name, const FileAccess& access, const std::string& database);

  // The new file, open and locked from create() until the writer is
  // destroyed, after finish() too: the swap checks by it that the file it
  // renames is the one written, and the lock keeps other runs off it.
  int held_fd() const { return held_.get(); }

  // Writes the database header as read; finish() sets its index fields
  // and writes it again.
  void write_header(const DatabaseHeader& header) override;
  void index_header_record() override;

  // Adds the record to the location index at the file's position, then writes its
  // header and body.
  void write_record(const RecordHeader& h, std::string_view body, std::string_view what) override;

  // Writes the CATEGORY record with `categories` as its body, the index
  // table and the type first table, rewrites the header, then flushes,
  // syncs and closes the file.
  void finish(std::string_view categories) override;

  const std::string& name() const { return out_.name(); }

 private:
  OutputFile out_;
  Fd held_;
  NewFileLayout layout_;
  DatabaseHeader header_;
};

}  // namespace tab
