// What a load accepts: every rule of which databases and fields tabfill
// loads, written once. A rule answers with a reason, or nullopt when it
// lets the database or field through; tabfill words the reason as its
// refusal, tabspill as a warning or in its field listing, so neither can
// report a rule the other no longer has.
//
// A load refuses the whole database
//   - of the appointment book kind ('2') or the world time kind ('W');
//   - with a record of a type above 31, the database header's own record
//     included: record types are 0 to 31, and the index table and its type
//     first table have no place for others;
//   - without any FIELDDEF record; a deleted one counts, as a load reads
//     every definition.
// A load refuses a column that names a field
//   - with the no-data flag, which has no slot in a DATA body;
//   - of an application-defined type (16 to 255), whose values only the
//     application that owns the file knows.
// Which field a column names is the rule of format/field_name.h.
#pragma once

#include <cstddef>
#include <optional>

#include "format/field.h"
#include "format/layout.h"

namespace tab {

enum class DatabaseRefusal {
  kAppointmentBook,
  kWorldTime,
  kRecordType,  // a record of a type above 31
  kNoFieldDefinitions,
};

enum class FieldRefusal {
  kNoData,
  kAppDefined,
};

// By the kind byte of the database header.
std::optional<DatabaseRefusal> kind_refusal(const DatabaseHeader& header);

// By the type of a record of the stream or of the header's own record
// (DatabaseHeader::own_record).
std::optional<DatabaseRefusal> record_refusal(const RecordHeader& record);

// Once the stream is read: by the number of FIELDDEF records in it,
// deleted ones included.
std::optional<DatabaseRefusal> definitions_refusal(std::size_t field_definitions);

// Of a column that names `field`. The fields a load takes are the columns
// of a dump.
std::optional<FieldRefusal> field_refusal(const FieldDef& field);

}  // namespace tab
