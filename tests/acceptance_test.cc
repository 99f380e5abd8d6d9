// What a load accepts and how the record stream is framed: the rules both
// programs word in their own messages, each over a table of cases.
#include "format/acceptance.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "format/record_framing.h"
#include "testsupport/db_builder.h"

namespace tab {
namespace {

using testsupport::DbBuilder;
using testsupport::TestField;

TEST(Acceptance, DatabaseRefusals) {
  const struct {
    std::string name;
    std::optional<DatabaseRefusal> got;
    std::optional<DatabaseRefusal> refusal;
  } cases[] = {
      {"plain kind", kind_refusal(DatabaseHeader::from(DbBuilder('A').bytes())), std::nullopt},
      {"kind zero", kind_refusal(DatabaseHeader::from(DbBuilder(0).bytes())), std::nullopt},
      {"lower case w", kind_refusal(DatabaseHeader::from(DbBuilder('w').bytes())), std::nullopt},
      {"appointment book", kind_refusal(DatabaseHeader::from(DbBuilder('2').bytes())),
       DatabaseRefusal::kAppointmentBook},
      {"world time", kind_refusal(DatabaseHeader::from(DbBuilder('W').bytes())),
       DatabaseRefusal::kWorldTime},
      {"type 0", record_refusal({0, 0, 6, 0}), std::nullopt},
      {"type 30", record_refusal({30, 0, 6, 0}), std::nullopt},
      // The INDEX type ends the stream (record_framing.h); it is no refusal.
      {"type 31", record_refusal({31, 0, 6, 0}), std::nullopt},
      {"type 32", record_refusal({32, 0, 6, 0}), DatabaseRefusal::kRecordType},
      {"type 255, deleted", record_refusal({255, kDeletedFlag, 6, 0}),
       DatabaseRefusal::kRecordType},
      {"header's own record of type 40",
       record_refusal(DatabaseHeader::from(DbBuilder().header_byte(4, 40).bytes()).own_record()),
       DatabaseRefusal::kRecordType},
      {"header's own record of type 0",
       record_refusal(DatabaseHeader::from(DbBuilder().bytes()).own_record()), std::nullopt},
      {"no field definitions", definitions_refusal(0), DatabaseRefusal::kNoFieldDefinitions},
      {"one field definition", definitions_refusal(1), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.refusal);
  }
}

TEST(Acceptance, FieldRefusals) {
  const struct {
    std::string name;
    TestField field;
    std::optional<FieldRefusal> refusal;
  } cases[] = {
      {"text", testsupport::text_field("a", 0), std::nullopt},
      {"byte flag", testsupport::flag_field("f", 0, 1, 0), std::nullopt},
      {"note", testsupport::note_field("n", 0), std::nullopt},
      // A field of no value without the no-data flag is a column of empty
      // values.
      {"no value, type 11", {11, 0, 0, 0, "v", {}}, std::nullopt},
      {"text, type 15", {15, 0, 0, 0, "t", {}}, std::nullopt},
      {"type 16", {16, 0, 0, 0, "a", {}}, FieldRefusal::kAppDefined},
      {"type 255", {255, 0, 0, 0, "a", {}}, FieldRefusal::kAppDefined},
      {"no-data text", {2, 0, kNoDataFlag, 0, "t", {}}, FieldRefusal::kNoData},
      {"no-data type 11", {11, 0, kNoDataFlag, 0, "v", {}}, FieldRefusal::kNoData},
      // The no-data flag is refused first: the dump leaves such a field out
      // without warning of its type.
      {"no-data type 200", {200, 0, kNoDataFlag, 0, "a", {}}, FieldRefusal::kNoData},
      {"indirect text, other flag bits", {2, 0, 0x7F, 0, "t", {}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(field_refusal(c.field.def()), c.refusal);
  }
}

std::string record_header_bytes(std::uint8_t type, std::uint16_t length) {
  return encode_record_header({type, 0, length, 7});
}

TEST(RecordFraming, BoundariesOfTheStream) {
  const struct {
    std::string name;
    std::string bytes;
    Boundary boundary;
    std::uint8_t type;
    std::uint16_t length;
  } cases[] = {
      {"no byte left", "", Boundary::kEndOfFile, 0, 0},
      {"one byte left", "\x0b", Boundary::kCutHeader, 0, 0},
      {"five bytes left", record_header_bytes(kTypeData, 20).substr(0, 5), Boundary::kCutHeader, 0,
       0},
      {"a record", record_header_bytes(kTypeData, 20), Boundary::kRecord, kTypeData, 20},
      {"a record of its header alone", record_header_bytes(kTypeNote, 6), Boundary::kRecord,
       kTypeNote, 6},
      {"only the first 6 bytes are read", record_header_bytes(kTypeFieldDef, 34) + "body",
       Boundary::kRecord, kTypeFieldDef, 34},
      {"a type above 31 is framed", record_header_bytes(40, 7), Boundary::kRecord, 40, 7},
      {"length below 6", record_header_bytes(kTypeData, 5), Boundary::kLengthBelowHeader, kTypeData,
       5},
      {"length 0 and a type above 31", record_header_bytes(200, 0), Boundary::kLengthBelowHeader,
       200, 0},
      {"INDEX", record_header_bytes(kTypeIndex, 70), Boundary::kIndex, kTypeIndex, 70},
      // The INDEX record ends the stream before its length is looked at.
      {"INDEX of length 0", record_header_bytes(kTypeIndex, 0), Boundary::kIndex, kTypeIndex, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Frame frame = frame_record(c.bytes);
    EXPECT_EQ(frame.boundary, c.boundary);
    if (c.bytes.size() >= kRecordHeaderSize) {
      EXPECT_EQ(frame.header.type, c.type);
      EXPECT_EQ(frame.header.length, c.length);
      EXPECT_EQ(frame.header.number, 7);
    }
  }
}

// A stream that meets the end of the file at offset 100 was cut off when
// the header names an index table there or beyond.
TEST(RecordFraming, CutBeforeTheIndexTable) {
  const struct {
    std::uint32_t index_offset;
    bool cut;
  } cases[] = {{0, false}, {29, false}, {99, false}, {100, true}, {101, true}, {0xFFFFFFFF, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index_offset);
    DatabaseHeader header = DatabaseHeader::from(DbBuilder().bytes());
    header.set_index_offset(c.index_offset);
    EXPECT_EQ(cut_before_index(header, 100), c.cut);
  }
}

}  // namespace
}  // namespace tab
