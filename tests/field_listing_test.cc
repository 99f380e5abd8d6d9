// The field listing, in process, on databases made by the builder: the
// table and the JSON compared whole.
#include "dumper/field_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/error.h"
#include "testsupport/db_builder.h"
#include "testsupport/error_of.h"
#include "testsupport/memory_io.h"

namespace tab {
namespace {

using testsupport::DbBuilder;
using testsupport::TestField;

// Reads a whole database held in a string into a listing. The MemoryFile is gone when this
// returns, so a listing has to stand on its own without the file. An error of the reader passes
// straight through to the caller, which is what the damage test relies on.
FieldListing listing_of(const std::string& db) {
  MemoryFile file(db);
  return read_field_listing(file);
}

// Takes a database through the whole path from bytes to listing to table text. The default shows a
// high byte as an octal escape, so 0xE9 comes out as \351; a caller passes kRaw to get the byte
// itself.
std::string table_of(const std::string& db, HighBytes high_bytes = HighBytes::kEscaped) {
  StringOutput out;
  write_field_table(listing_of(db), high_bytes, out);
  return out.text();
}

// Reads the database afresh rather than sharing a listing with table_of, so neither output can
// depend on the other having run. There is no choice of high bytes here, as the JSON stays ASCII.
std::string json_of(const std::string& db) {
  StringOutput out;
  write_field_json(listing_of(db), out);
  return out.text();
}

// Builds a database that holds field definitions and no data records, which is enough for a
// listing. The kind is the type letter of the database: 'W' makes the one the listing refuses as
// world time.
std::string with_fields(const std::vector<TestField>& fields, std::uint8_t kind = 'A') {
  return DbBuilder(kind).fields(fields).bytes();
}

// A name that needs escapes, two fields of one name group, a deleted
// definition, an application-defined type above 16 and a record
// type tabfill refuses.
std::string awkward_database() {
  // The order of the calls matters: the expected table names an offset, and that depends on how
  // many definitions stand before the record of type 40.
  DbBuilder db;
  // These 8 bytes print as 15 characters in the table: two outer quotes, \351 for the high byte
  // and a backslash before each inner quote. It is the longest name, so it sets the width of the
  // name column.
  db.field(testsupport::text_field("Caf\xE9 \"X\"", 0));
  db.field(testsupport::text_field("&Name", 2));
  // Two definitions come first, so this record starts at offset 97. The damage test has one
  // definition before its bad record, at offset 63, so a definition takes 34 bytes. Adding,
  // removing or moving a definition above this line changes the number in the expected message.
  db.record(40, 0, "app");
  // The deleted definition still takes its place as field 3 in the listing. Leaving it out would
  // shift the positions of the fields after it.
  db.field(testsupport::text_field("NAME", 4), kDeletedFlag);
  // This field has a reason of its own for being refused, so its row gives that reason even though
  // the record of type 40 already refuses the whole database. The rows around it say just "no".
  db.field({200, 6, 0, 0, "Blob", {}});
  db.field(testsupport::flag_field("f", 8, 0xFFFF, 0));
  return db.bytes();
}

// One database with its expected output, compared byte for byte, so column widths, spaces and line
// ends all count.
struct Case {
  std::string name;
  std::string db;
  std::string table;
  // Empty when the case checks the table alone. That cannot be mistaken for an expected result,
  // since even a listing without fields gives "[]\n".
  std::string json;
};

// A reason to refuse the whole database is a line of its own above the table, and the rows then
// say "no" without repeating it. The JSON has no such line, so there the same text becomes the
// refusal of each field. A database can have two reasons at once: the appointment book without
// fields gets two lines, and its JSON is still an empty array.
TEST(FieldListing, TablesAndJsonOfDatabases) {
  // In "name groups", field 3 has no data and so joins no group, which leaves "b" alone with a
  // plain "yes". Field 2 is the 2nd column of its name, but the 1st with -o, because -o drops the
  // note field before it. In the case with types 40 and 41 the message names the 40 of the header,
  // the first one met. With 18 fields the position column is two wide, so single digits get a
  // leading space. A mask is hexadecimal in the table and decimal in the JSON: 0x8000 and 32768.
  const Case cases[] = {
      {"every field type", with_fields(testsupport::every_type_fields()),
       " #  name         type                      mask/choice  loadable\n"
       " 1  \"byte flag\"  flag (0)                  0x0001       yes\n"
       " 2  \"word flag\"  flag (1)                  0x8000       yes\n"
       " 3  \"t3\"         text (3)                               yes\n"
       " 4  \"t4\"         text (4)                               yes\n"
       " 5  \"t5\"         text (5)                               yes\n"
       " 6  \"t13\"        text (13)                              yes\n"
       " 7  \"t15\"        text (15)                              yes\n"
       " 8  \"cat\"        category (6)                           yes\n"
       " 9  \"time\"       time (7)                               yes\n"
       "10  \"date\"       date (8)                               yes\n"
       "11  \"one\"        choice (9)                1            yes\n"
       "12  \"two\"        choice (9)                2            yes\n"
       "13  \"note\"       note (10)                              yes\n"
       "14  \"t11\"        no value (11)                          yes\n"
       "15  \"t12\"        no value (12)                          yes\n"
       "16  \"t14\"        no value (14)                          yes\n"
       "17  \"hidden\"     text (2)                               no: has no data\n"
       "18  \"app16\"      application-defined (16)               no: not handled by tabfill\n",
       "[\n"
       "  {\"position\": 1, \"name\": \"byte flag\", \"type\": \"flag\", \"type_number\": 0, "
       "\"mask\": 1, \"choice_value\": null, \"loadable\": true, \"refusal\": null, \"column\": "
       "null},\n"
       "  {\"position\": 2, \"name\": \"word flag\", \"type\": \"flag\", \"type_number\": 1, "
       "\"mask\": 32768, \"choice_value\": null, \"loadable\": true, \"refusal\": null, "
       "\"column\": null},\n"
       "  {\"position\": 3, \"name\": \"t3\", \"type\": \"text\", \"type_number\": 3, "
       "\"mask\": null, \"choice_value\": null, \"loadable\": true, \"refusal\": null, \"column\": "
       "null},\n"
       "  {\"position\": 4, \"name\": \"t4\", \"type\": \"text\", \"type_number\": 4, "
       "\"mask\": null, \"choice_value\": null, \"loadable\": true, \"refusal\": null, \"column\": "
       "null},\n"
       "  {\"position\": 5, \"name\": \"t5\", \"type\": \"text\", \"type_number\": 5, "
       "\"mask\": null, \"choice_value\": null, \"loadable\": true, \"refusal\": null, \"column\": "
       "null},\n"
       "  {\"position\": 6, \"name\": \"t13\", \"type\": \"text\", \"type_number\": 13, "
       "\"mask\": null, \"choice_value\": null, \"loadable\": true, \"refusal\": null, \"column\": "
       "null},\n"
       "  {\"position\": 7, \"name\": \"t15\", \"type\": \"text\", \"type_number\": 15, "
       "\"mask\": null, \"choice_value\": null, \"loadable\": true, \"refusal\": null, \"column\": "
       "null},\n"
       "  {\"position\": 8, \"name\": \"cat\", \"type\": \"category\", \"type_number\": 6, "
       "\"mask\": null, \"choice_value\": null, \"loadable\": true, \"refusal\": null, \"column\": "
       "null},\n"
       "  {\"position\": 9, \"name\": \"time\", \"type\": \"time\", \"type_number\": 7, "
       "\"mask\": null, \"choice_value\": null, \"loadable\": true, \"refusal\": null, \"column\": "
       "null},\n"
       "  {\"position\": 10, \"name\": \"date\", \"type\": \"date\", \"type_number\": 8, "
       "\"mask\": null, \"choice_value\": null, \"loadable\": true, \"refusal\": null, \"column\": "
       "null},\n"
       "  {\"position\": 11, \"name\": \"one\", \"type\": \"choice\", \"type_number\": 9, "
       "\"mask\": null, \"choice_value\": 1, \"loadable\": true, \"refusal\": null, \"column\": "
       "null},\n"
       "  {\"position\": 12, \"name\": \"two\", \"type\": \"choice\", \"type_number\": 9, "
       "\"mask\": null, \"choice_value\": 2, \"loadable\": true, \"refusal\": null, \"column\": "
       "null},\n"
       "  {\"position\": 13, \"name\": \"note\", \"type\": \"note\", \"type_number\": 10, "
       "\"mask\": null, \"choice_value\": null, \"loadable\": true, \"refusal\": null, \"column\": "
       "null},\n"
       "  {\"position\": 14, \"name\": \"t11\", \"type\": \"no value\", \"type_number\": 11, "
       "\"mask\": null, \"choice_value\": null, \"loadable\": true, \"refusal\": null, \"column\": "
       "null},\n"
       "  {\"position\": 15, \"name\": \"t12\", \"type\": \"no value\", \"type_number\": 12, "
       "\"mask\": null, \"choice_value\": null, \"loadable\": true, \"refusal\": null, \"column\": "
       "null},\n"
       "  {\"position\": 16, \"name\": \"t14\", \"type\": \"no value\", \"type_number\": 14, "
       "\"mask\": null, \"choice_value\": null, \"loadable\": true, \"refusal\": null, \"column\": "
       "null},\n"
       "  {\"position\": 17, \"name\": \"hidden\", \"type\": \"text\", \"type_number\": 2, "
       "\"mask\": null, \"choice_value\": null, \"loadable\": false, \"refusal\": \"has no "
       "data\", \"column\": null},\n"
       "  {\"position\": 18, \"name\": \"app16\", \"type\": \"application-defined\", "
       "\"type_number\": 16, \"mask\": null, \"choice_value\": null, \"loadable\": false, "
       "\"refusal\": \"not handled by tabfill\", \"column\": null}\n"
       "]\n"},
      {"escapes, a name group, a record type above 31", awkward_database(),
       "databases with record types above 31 cannot be loaded with tabfill (type 40 at offset "
       "97)\n"
       "#  name             type                       mask/choice  loadable\n"
       "1  \"Caf\\351 \\\"X\\\"\"  text (2)                                no\n"
       "2  \"&Name\"          text (2)                                no\n"
       "3  \"NAME\"           text (2)                                no\n"
       "4  \"Blob\"           application-defined (200)               no: not handled by "
       "tabfill\n"
       "5  \"f\"              flag (0)                   0xffff       no\n",
       ""},
      {"a header record of a type above 31, then a record of one",
       DbBuilder()
           .header_byte(4, 40)
           .field(testsupport::text_field("a", 0))
           .record(41, 0, "")
           .bytes(),
       "databases with record types above 31 cannot be loaded with tabfill (type 40 of the "
       "database header)\n"
       "#  name  type      mask/choice  loadable\n"
       "1  \"a\"   text (2)               no\n",
       "[\n"
       "  {\"position\": 1, \"name\": \"a\", \"type\": \"text\", \"type_number\": 2, "
       "\"mask\": null, \"choice_value\": null, \"loadable\": false, \"refusal\": \"databases "
       "with record types above 31 cannot be loaded with tabfill (type 40 of the database "
       "header)\", \"column\": null}\n"
       "]\n"},
      {"name groups",
       with_fields({testsupport::note_field("A", 0),
                    testsupport::text_field("&a", 2),
                    {2, 4, kNoDataFlag, 0, "B", {}},
                    testsupport::text_field("b", 6),
                    testsupport::text_field("X", 8),
                    testsupport::text_field("X", 10),
                    testsupport::text_field("x", 12)}),
       "#  name  type       mask/choice  loadable\n"
       "1  \"A\"   note (10)               yes: 1st column naming fields 1 and 2\n"
       "2  \"&a\"  text (2)                yes: 2nd column naming fields 1 and 2 (1st with -o)\n"
       "3  \"B\"   text (2)                no: has no data\n"
       "4  \"b\"   text (2)                yes\n"
       "5  \"X\"   text (2)                yes: 1st column naming fields 5, 6 and 7\n"
       "6  \"X\"   text (2)                yes: 2nd column naming fields 5, 6 and 7\n"
       "7  \"x\"   text (2)                yes: 3rd column naming fields 5, 6 and 7\n",
       ""},
      {"identical names",
       with_fields({testsupport::text_field("X", 0), testsupport::text_field("X", 2)}),
       "#  name  type      mask/choice  loadable\n"
       "1  \"X\"   text (2)               yes: 1st column naming fields 1 and 2\n"
       "2  \"X\"   text (2)               yes: 2nd column naming fields 1 and 2\n",
       "[\n"
       "  {\"position\": 1, \"name\": \"X\", \"type\": \"text\", \"type_number\": 2, "
       "\"mask\": null, \"choice_value\": null, \"loadable\": true, \"refusal\": null, "
       "\"column\": \"1st column naming fields 1 and 2\"},\n"
       "  {\"position\": 2, \"name\": \"X\", \"type\": \"text\", \"type_number\": 2, "
       "\"mask\": null, \"choice_value\": null, \"loadable\": true, \"refusal\": null, "
       "\"column\": \"2nd column naming fields 1 and 2\"}\n"
       "]\n"},
      {"world time", with_fields({testsupport::text_field("a", 0)}, 'W'),
       "world time databases cannot be loaded with tabfill\n"
       "#  name  type      mask/choice  loadable\n"
       "1  \"a\"   text (2)               no\n",
       "[\n"
       "  {\"position\": 1, \"name\": \"a\", \"type\": \"text\", \"type_number\": 2, "
       "\"mask\": null, \"choice_value\": null, \"loadable\": false, \"refusal\": \"world time "
       "databases cannot be loaded with tabfill\", \"column\": null}\n"
       "]\n"},
      {"the header's own record of a type above 31",
       DbBuilder().header_byte(4, 33).field(testsupport::text_field("a", 0)).bytes(),
       "databases with record types above 31 cannot be loaded with tabfill (type 33 of the "
       "database header)\n"
       "#  name  type      mask/choice  loadable\n"
       "1  \"a\"   text (2)               no\n",
       ""},
      {"appointment book without fields", DbBuilder('2').note(0, "n").bytes(),
       "appointment book databases cannot be loaded with tabfill\n"
       "databases without field definitions cannot be loaded with tabfill\n"
       "#  name  type  mask/choice  loadable\n",
       "[]\n"},
  };
  for (const Case& c : cases) {
    // Names the case in a failure message, as the expectations below are shared by all of them.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(table_of(c.db), c.table);
    // Skips the comparison for cases that leave the JSON out.
    if (!c.json.empty()) {
      EXPECT_EQ(json_of(c.db), c.json);
    }
  }
}

// The name goes through both writers because they escape differently: the JSON by code number, the
// table by octal escapes that depend on the choice of high bytes.
TEST(FieldListing, JsonEscapesNamesAndStaysAscii) {
  const std::string db = with_fields({testsupport::text_field("a\"\\\x01\xE9\x7F", 0)});
  EXPECT_EQ(json_of(db),
            "[\n  {\"position\": 1, \"name\": \"a\\\"\\\\\\u0001\\u00e9\\u007f\", \"type\": "
            "\"text\", \"type_number\": 2, \"mask\": null, \"choice_value\": null, \"loadable\": "
            "true, \"refusal\": null, \"column\": null}\n]\n");
  // Raw 8-bit output shows the byte in the table as a dump would write it.
  EXPECT_EQ(table_of(db, HighBytes::kRaw),
            "#  name           type      mask/choice  loadable\n"
            "1  \"a\\\"\\\\\\001\xE9\x7F\"  text (2)               yes\n");
}

// A damaged database gives an error and no partial listing, with the message text a dump gives,
// down to the "tabspill: " prefix.
TEST(FieldListing, DamageStopsItAsItStopsADump) {
  // A sound database that three of the cases damage: one changes its third byte, one keeps its
  // first 20 bytes, which end inside the header, and one drops its last 3 bytes, which cuts into
  // the last definition.
  const std::string good = with_fields(testsupport::example_fields());
  // The message is the complete error text. For the bad record length it holds the length and the
  // offset of the record, 63, which is where the record after a single definition starts.
  const struct {
    std::string name;
    std::string db;
    std::string message;
  } cases[] = {
      {"no signature", "hcX" + good.substr(3), "tabspill: not a valid database"},
      {"short header", good.substr(0, 20), "tabspill: read error"},
      {"wrong version", DbBuilder().header_byte(10, 3).bytes(),
       "tabspill: wrong version of database format"},
      {"FIELDDEF cut short", good.substr(0, good.size() - 3), "tabspill: read error"},
      {"record length below 6",
       DbBuilder().field(testsupport::text_field("a", 0)).record(kTypeNote, 0, "", 0, 5).bytes(),
       "tabspill: bad record length 5 at offset 63"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the reading runs inside error_of, so the error has to come from there and not from
    // writing the table or the JSON.
    EXPECT_EQ(testsupport::error_of([&] { listing_of(c.db); }), c.message);
  }
}

}  // namespace
}  // namespace tab
