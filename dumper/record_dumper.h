// The two passes over the record stream: the field pass learns the fields
// to dump and hands on the header line, the record pass hands the values of
// every DATA record to the value writer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/output.h"
#include "dumper/record_stream.h"
#include "dumper/value_writer.h"
#include "format/field.h"

namespace tab {

// What of the command line the passes follow.
struct RecordDumpOptions {
  bool header_line = true;  // the field names as the first line (-n clears)
  bool note_fields = true;  // note fields among the fields dumped (-o clears)
  bool warnings = true;     // warnings written to the warning output (-q clears)
};

class RecordDumper {
 public:
  // `header`: the database header of `file`, as checked.
  RecordDumper(const RecordDumpOptions& options, ByteFile& file, const DatabaseHeader& header,
               ValueWriter& writer, Output& warn);

  // Both passes walk the record stream from the end of the database header.
  // The field pass reads the FIELDDEF records, starts the writer with the
  // fields to dump, has it write the header line (when asked for) and notes
  // where every NOTE record lies. It returns the fatal message of a stream
  // that ends damaged (RecordStream::damage), or "": a dump reports it
  // after the records before the damage.
  std::string field_pass();
  // Hands on the values of every DATA record that is not deleted, then
  // throws the fatal message of a stream that ends damaged.
  void record_pass();

 private:
  struct NoteLocation {
    std::uint64_t body_offset = 0;  // 0: no NOTE of this number
    std::uint16_t body_length = 0;
  };

  void dump_record(std::string_view body);
  void dump_value(const FieldDef& f, FieldKind kind, std::string_view body);
  void dump_note(std::uint16_t number);
  // Warns, once per dump, of a value that lies outside its record.
  void warn_value_outside_record();
  // A time or date that no load can give (a damaged record) is written as
  // no value, so that the dump still loads; the first one is warned of.
  void warn_unloadable_value();
  void warning(const std::string& text);

  const RecordDumpOptions options_;
  ByteFile& file_;
  const DatabaseHeader header_;
  BufferedReader reader_;
  ValueWriter& writer_;
  Output& warn_;
  std::vector<FieldDef> fields_;
  std::vector<FieldKind> kinds_;  // of fields_, looked up once
  // The first NOTE of every number in file order, gathered once so that a
  // lookup costs one read.
  std::vector<NoteLocation> notes_;
  std::string note_text_;
  bool warned_app_records_ = false;
  bool warned_outside_ = false;
  bool warned_unloadable_ = false;
  // The DATA record being dumped, named by the warnings of its values.
  std::uint16_t record_number_ = 0;
  std::uint64_t record_offset_ = 0;
};

}  // namespace tab
