// What the copy pass learned of the database, which the record builder
// builds on: the fields, the categories and the next free record numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/field.h"
#include "loader/records/category_list.h"

namespace tab {

// The next free NOTE and DATA record numbers.
struct RecordNumbers {
  std::uint32_t note = 0;
  std::uint32_t data = 0;
};

// What the copy pass learned of the database.
struct CopiedDatabase {
  std::vector<FieldDef> fields;       // in the order of their FIELDDEF records
  std::size_t empty_text_offset = 0;  // the zero byte every empty text points at
  // The database's categories when appending, else none yet; never empty
  // (";;" for none).
  CategoryList categories;
  RecordNumbers next;  // past the live records kept (0 and 0 unless appending)
};

}  // namespace tab
