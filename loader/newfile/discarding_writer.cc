/*
 * Counts the bytes each record would take and hands the running end to the layout in place of a
 * file position.
 */
#include "loader/newfile/discarding_writer.h"

#include "format/record_keeping.h"

namespace tab {

void DiscardingWriter::write_header(const DatabaseHeader& header) {
  header_ = header;
  end_ = kDatabaseHeaderSize;
}

void DiscardingWriter::index_header_record() {
  layout_.add_location(header_.own_record(), kHeaderRecordOffset);
}

void DiscardingWriter::write_record(const RecordHeader& h, std::string_view body,
                                    std::string_view) {
  layout_.add_location(h, end_);
  end_ += kRecordHeaderSize + body.size();
}

void DiscardingWriter::finish(std::string_view categories) {
  write_record(new_record_header(kTypeCategory, kCategoryRecordNumber, categories.size()),
               categories, "");
  // The returned table is dropped; the call is made for the refusals that come with building it.
  layout_.index_table(end_, header_);
}

}  // namespace tab
