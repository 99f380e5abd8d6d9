/*
 * Checks where a new database file must stop growing, by filling it with records until the
 * category record and the index table land exactly on a chosen offset. The writer is driven in a
 * fixed order: create, database header, index entry for the header's own record, filler, then
 * finish, which adds the categories and the index. The cases are one byte apart, so an off-by-one
 * in either limit shows up.
 */
#include "loader/newfile/database_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "format/bytes.h"
#include "format/error.h"
#include "testsupport/db_builder.h"
#include "testsupport/error_of.h"
#include "testsupport/run_program.h"

namespace tab {
namespace {

using testsupport::TempDir;

constexpr std::uint8_t kAppType = 20;

// Writes records of kAppType, numbered from 0, whose lengths add up to
// `bytes` (at least kRecordHeaderSize).
void write_filler(DatabaseWriter& writer, std::size_t bytes) {
  std::string body;
  for (std::uint16_t number = 0; bytes > 0; ++number) {
    // With kMaxRecordLength + 1 bytes to write, a full record would leave 1 byte, too few for a
    // header. Shortening this record by kRecordHeaderSize leaves kRecordHeaderSize + 1 for the
    // last one.
    std::size_t length = std::min<std::size_t>(bytes, kMaxRecordLength);
    // Leave a remainder that still makes a record.
    if (bytes - length > 0 && bytes - length < kRecordHeaderSize) length -= kRecordHeaderSize;
    body.assign(length - kRecordHeaderSize, 'f');
    writer.write_record({kAppType, kWrittenStatus, static_cast<std::uint16_t>(length), number},
                        body, "can't write record");
    bytes -= length;
  }
}

// Every offset the index stores has 24 bits: the last record and the index
// table may begin at 0xFFFFFF, not one byte later.
TEST(DatabaseWriter, OffsetsStopAtTwentyFourBits) {
  const std::string categories("A\0", 2);
  const std::size_t category_record = kRecordHeaderSize + categories.size();
  struct Case {
    const char* name;
    std::size_t index_at;
    std::string message;  // after the file name; empty: finished
  };
  // index_at is where the index table would begin, and the category record starts category_record
  // bytes before it. In the third case that record still fits at 0xFFFFFF and only the table is
  // refused; in the fourth the record itself is refused first.
  const Case cases[] = {
      {"index table at the last offset", kMaxIndexedOffset, ""},
      {"index table one byte later", kMaxIndexedOffset + 1,
       " would pass 16 MiB (index table at offset 16777216)"},
      {"category record at the last offset", kMaxIndexedOffset + category_record,
       " would pass 16 MiB (index table at offset " +
           std::to_string(kMaxIndexedOffset + category_record) + ")"},
      {"category record one byte later", kMaxIndexedOffset + 1 + category_record,
       " would pass 16 MiB (record of type 5 at offset 16777216)"},
  };
  TempDir dir;
  const std::string database = testsupport::DbBuilder().bytes();
  testsupport::write_file(dir.file("book.db"), database);
  const FileAccess like{::getuid(), ::getgid(), 0644, {}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = dir.file("book.new");
    DatabaseWriter writer;
    writer.create(name, like, dir.file("book.db"));
    writer.write_header(DatabaseHeader::from(database));
    writer.index_header_record();
    const std::string error = testsupport::error_of([&] {
      // The database header and the category record take their share of index_at, so the filler
      // gets the rest.
      write_filler(writer, c.index_at - category_record - kDatabaseHeaderSize);
      writer.finish(categories);
    });
    if (c.message.empty()) {
      ASSERT_EQ(error, "");
      const std::string file = testsupport::read_file(name);
      EXPECT_EQ(get_u32(file.data() + kIndexOffsetOffset), kMaxIndexedOffset);
      EXPECT_EQ(decode_record_header(file.substr(kMaxIndexedOffset)).type, kTypeIndex);
    } else {
      EXPECT_EQ(error, name + c.message);
    }
  }
}

}  // namespace
}  // namespace tab
