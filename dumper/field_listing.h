// The field listing: every field definition of a database with its type,
// whether tabfill loads a column that names it (and which column, where
// names match), and its mask or choice value, as an aligned table for a
// terminal or as JSON for scripts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/output.h"
#include "dumper/record_stream.h"
#include "dumper/text_writer.h"
#include "format/field.h"

namespace tab {

struct ListedField {
  std::size_t position = 0;  // from 1, in the order of the FIELDDEF records
  FieldDef def;
  // Why a load refuses a column that names this field, or "" when the
  // field itself can be loaded.
  std::string refusal;
  // For a field whose name matches those of other fields a load takes:
  // which column of a dump's header line loads it ("2nd column naming
  // fields 1 and 2", with " (1st with -o)" where a dump without note
  // fields names it otherwise); "" for any other field.
  std::string column;
};

struct FieldListing {
  // The reasons tabfill refuses the whole database, each a sentence; empty
  // when it loads it.
  std::vector<std::string> database_refusals;
  std::vector<ListedField> fields;

  bool loadable(const ListedField& f) const {
    return database_refusals.empty() && f.refusal.empty();
  }
};

// Reads the header and every FIELDDEF record (deleted ones too, as tabfill
// reads them). Throws tab::Error with the dumper's fatal messages for a
// file that is not a database or is damaged where a dump would stop.
FieldListing read_field_listing(ByteFile& db);

// "text", "flag", "category", ... by field type number.
std::string_view field_type_name(std::uint8_t type);

// The refusals of the database, one line each, then a table with a header
// row: position, the name quoted as a dump writes it, type name and number,
// mask (flags) or choice value (choices), and "yes" or "no" with the reason
// (for "yes", the column where names match).
void write_field_table(const FieldListing& listing, HighBytes high_bytes, Output& out);

// A JSON array with one object per field definition, keys in this order:
//   position, name, type, type_number, mask, choice_value, loadable,
//   refusal, column
// mask and choice_value are null for fields of other types, refusal is null
// for a loadable field, column null where the table gives none. Names are written with every byte
// above 0x7F as the character of the same number (\u00XX), so the output is plain ASCII.
void write_field_json(const FieldListing& listing, Output& out);

}  // namespace tab
