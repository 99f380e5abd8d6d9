// What a load keeps of the records of the database it rewrites: the rule
// the copy pass follows, written once so that tabspill --info counts the
// index entries of the records a load keeps by the same rule.
//
// The new file is the database read record by record, each record kept,
// changed or left out by its kind and its deleted flag:
//   - NOTE and DATA: with -a the live ones are copied with their numbers,
//     and the loaded ones are numbered after them; without -a they are
//     left out;
//   - CATEGORY: never copied; with -a the names of each one read (deleted
//     too) become the start of the new category list, the last one read
//     winning;
//   - VIEWPOINT: every one, deleted too, is written with its number and
//     emptied: its record numbers do not hold after a rebuild;
//   - every other type, FIELDDEF included: the live ones are copied with
//     their numbers.
// Deleted records are left out but for those above. After the records of
// the database come the loaded ones, then one CATEGORY record numbered
// kCategoryRecordNumber, then the index table. Which records a load
// refuses to read at all is the rule of format/acceptance.h.
#pragma once

#include <cstdint>

#include "format/layout.h"

namespace tab {

enum class LoadMode {
  kReplace,  // the loaded records replace the data records, notes and categories
  kAppend,   // -a: they are added to them
};

enum class Keeping {
  kCopied,        // written unchanged, with its number
  kEmptied,       // written with its number and a body that lists nothing
  kCategoryList,  // not written; its names start the new category list
  kLeftOut,       // not written
};

// The record of a type 0 to 31 with the header `h`.
Keeping record_keeping(const RecordHeader& h, LoadMode mode);

// The number of the CATEGORY record every load writes.
constexpr std::uint16_t kCategoryRecordNumber = 0;

}  // namespace tab
