/*
 * Tests one header, count or field per call and keeps no state, so the caller applies each rule
 * once its input is known.
 */
#include "format/acceptance.h"

namespace tab {

std::optional<DatabaseRefusal> kind_refusal(const DatabaseHeader& header) {
  switch (header.kind()) {
    case kKindAppointmentBook:
      return DatabaseRefusal::kAppointmentBook;
    case kKindWorldTime:
      return DatabaseRefusal::kWorldTime;
    // Any other kind byte passes, even an unknown one.
    default:
      return std::nullopt;
  }
}

std::optional<DatabaseRefusal> record_refusal(const RecordHeader& record) {
  if (record.type >= kRecordTypeCount) return DatabaseRefusal::kRecordType;
  return std::nullopt;
}

std::optional<DatabaseRefusal> definitions_refusal(std::size_t field_definitions) {
  if (field_definitions == 0) return DatabaseRefusal::kNoFieldDefinitions;
  return std::nullopt;
}

std::optional<FieldRefusal> field_refusal(const FieldDef& field) {
  // Tested first: a field with both the flag and an application-defined type gives kNoData.
  if (field.no_data()) return FieldRefusal::kNoData;
  if (field.type() >= kFieldFirstAppDefined) return FieldRefusal::kAppDefined;
  return std::nullopt;
}

}  // namespace tab
