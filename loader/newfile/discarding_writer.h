// A record sink that writes nothing: it lays the records out as the writer
// of the new file would and refuses what that writer refuses (record
// numbers, the 16 MiB of 24-bit offsets, the size of the index table), so
// a check run meets every limit of a load without a file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "loader/newfile/new_file_layout.h"
#include "loader/newfile/record_sink.h"

namespace tab {

class DiscardingWriter final : public RecordSink {
 public:
  DiscardingWriter() = default;
  // `new_name` is the file a load would write, named in the messages.
  explicit DiscardingWriter(const std::string& new_name) : layout_(new_name) {}

  void write_header(const DatabaseHeader& header) override;
  void index_header_record() override;
  void write_record(const RecordHeader& h, std::string_view body, std::string_view what) override;
  void finish(std::string_view categories) override;

 private:
  NewFileLayout layout_;
  DatabaseHeader header_;
  std::uint64_t end_ = 0;  // the size the new file would have so far
};

}  // namespace tab
