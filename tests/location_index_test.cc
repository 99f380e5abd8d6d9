/*
 * Adds record headers with their file offsets to a LocationIndex and compares the table it writes,
 * byte for byte, with one put together here. The table is a record header of 6 bytes, one entry of
 * 8 bytes for each number of each type, in order of type and then number, and 32 two-byte values
 * giving the first entry of each type.
 */
#include "loader/newfile/location_index.h"

#include <gtest/gtest.h>

#include "format/bytes.h"

namespace tab {
namespace {

// The number comes before the length here but after it in RecordHeader. Both are 16-bit, so mixing
// them up would still compile.
RecordHeader rec(std::uint8_t type, std::uint16_t number, std::uint16_t length) {
  return {type, kWrittenStatus, length, number};
}

// Eight bytes: length in two, two of 0xFF, the flag in one and the offset in three. An offset of 0
// makes the entry of a number that was never added.
std::string entry(std::uint16_t length, std::uint32_t offset) {
  std::string e;
  append_u16(e, length);
  e += "\xFF\xFF";
  append_u8(e, offset != 0 ? kEntryPresent : kEntryMissing);
  append_u24(e, offset);
  return e;
}

std::string type_first(const std::array<std::uint16_t, 32>& t) {
  std::string s;
  for (auto v : t) append_u16(s, v);
  return s;
}

TEST(LocationIndex, WritesEntriesByTypeWithGapsAndTypeFirstTable) {
  LocationIndex index;
  ASSERT_EQ(index.add_location(rec(0, 0, 29), 4), LocationIndex::Added::kOk);
  index.add_location(rec(9, 3, 10), 100);
  index.add_location(rec(9, 1, 11), 200);
  index.add_location(rec(11, 0, 20), 300);
  index.add_location(rec(11, 0, 21), 400);  // replaces the first entry
  // Type 9 got only numbers 1 and 3, but entries run from 0 to the highest number, which makes 4.
  // With one each for types 0 and 11 the total is 6.
  EXPECT_EQ(index.count(9), 4u);
  EXPECT_EQ(index.total(), 6u);

  std::string out;
  index.write_table(out);
  // The length, 8 * 6 + 6 = 54, covers the header and the entries but not the 64 bytes of first
  // entries after them.
  std::string expected = encode_record_header({kTypeIndex, kWrittenStatus, 8 * 6 + 6, 0});
  expected += entry(29, 4);
  expected += entry(0, 0) + entry(11, 200) + entry(0, 0) + entry(10, 100);
  expected += entry(21, 400);
  std::array<std::uint16_t, 32> first{};
  // Each value is the count of entries of all lower types: 1 up to type 9, 1 + 4 = 5 for types 10
  // and 11, and 6 from there on. A type without entries gets the value of the next type that has
  // some.
  for (int t = 1; t < 32; ++t) first[t] = t <= 9 ? 1 : t <= 11 ? 5 : 6;
  expected += type_first(first);
  EXPECT_EQ(out, expected);
}

TEST(LocationIndex, ChunksGrowForHighNumbers) {
  LocationIndex index;
  for (std::uint16_t n = 0; n <= 40; ++n) index.add_location(rec(11, n, 7), 1000 + n);
  index.add_location(rec(20, 1000, 8), 5000);  // one chain of chunks up to it
  EXPECT_EQ(index.count(11), 41u);
  EXPECT_EQ(index.count(20), 1001u);
  std::string out;
  index.write_table(out);
  ASSERT_EQ(out.size(), 6 + 8 * (41 + 1001) + 64);
  EXPECT_EQ(out.substr(6 + 8 * 40, 8), entry(7, 1040));
  // Entry 41 is number 0 of type 20, a gap, right after the 41 entries of type 11.
  EXPECT_EQ(out.substr(6 + 8 * 41, 8), entry(0, 0));
  EXPECT_EQ(out.substr(6 + 8 * (41 + 1000), 8), entry(8, 5000));
}

TEST(LocationIndex, TypeFirstTableOfExample) {
  LocationIndex index;
  index.add_location(rec(0, 0, 29), 4);
  for (std::uint16_t n = 0; n < 3; ++n) index.add_location(rec(6, n, 34), 29 + 34 * n);
  for (std::uint16_t n = 0; n < 5; ++n) index.add_location(rec(11, n, 10), 200 + 10 * n);
  std::string out;
  index.write_table(out);
  EXPECT_EQ(get_u16(out.data() + 2), 8 * 9 + 6);
  std::array<std::uint16_t, 32> first{};
  for (int t = 1; t < 32; ++t) first[t] = t <= 6 ? 1 : t <= 11 ? 4 : 9;
  EXPECT_EQ(out.substr(6 + 8 * 9), type_first(first));
}

TEST(LocationIndex, RefusesWhatTheTableCannotHold) {
  LocationIndex index;
  EXPECT_EQ(index.add_location(rec(11, 32767, 7), 0xFFFFFF), LocationIndex::Added::kOk);
  EXPECT_EQ(index.add_location(rec(11, 32768, 7), 100), LocationIndex::Added::kNumberTooLarge);
  EXPECT_EQ(index.add_location(rec(11, 1, 7), 0x1000000), LocationIndex::Added::kOffsetTooLarge);
  // Refused records leave the count as it was. The index itself takes more entries than
  // kMaxEntries, which add_location() does not enforce; 8191 entries give a length of 8 * 8191 + 6
  // = 65534, and one more would no longer fit in 16 bits.
  EXPECT_EQ(index.count(11), 32768u);
  EXPECT_EQ(LocationIndex::kMaxEntries, 8191u);
}

}  // namespace
}  // namespace tab
