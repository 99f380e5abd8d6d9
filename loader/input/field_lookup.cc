/*
 * Maps the names of an input to positions in the field table and reports a name that cannot be
 * used. map_names() and map_key() hand the matching to format/field_name.h and pass a fault it
 * returns to refuse_name(), which ends in a loader message with the line and the name.
 * keyed_columns() applies field_refusal() to the table itself, without names.
 */
#include "loader/input/field_lookup.h"

#include <optional>
#include <string>

#include "format/acceptance.h"
#include "loader/run/messages.h"

namespace tab {

namespace {

// The loader's message for the fault of a name.
[[noreturn]] void refuse_name(const std::vector<FieldDef>& fields, const HeaderNameFault& fault,
                              std::string_view name, long line) {
  const std::string quoted = "field '" + std::string(name) + "'";
  switch (fault.kind) {
    case HeaderNameFault::Kind::kNoMatch:
      break;
    case HeaderNameFault::Kind::kNamedMoreThanOnce:
      loader_fail(line, quoted + " is named more than once");
    case HeaderNameFault::Kind::kRefusedField:
      switch (field_refusal(fields[fault.field]).value()) {
        case FieldRefusal::kNoData:
          loader_fail(line, quoted + " has no data");
        case FieldRefusal::kAppDefined:
          loader_fail(line, quoted + " is not handled by tabfill");
      }
  }
  // Reached by the break of kNoMatch; the other cases end in a loader_fail() of their own, so they
  // need no break.
  loader_fail(line, "can't match " + quoted);
}

}  // namespace

std::vector<std::size_t> map_names(const std::vector<FieldDef>& fields,
                                   std::span<const std::string> names, long line,
                                   UnknownNames unknown) {
  HeaderMapping mapping = map_header_names(fields, names, unknown);
  if (mapping.fault) refuse_name(fields, *mapping.fault, names[mapping.fault->column], line);
  return std::move(mapping.fields);
}

std::size_t map_key(const std::vector<FieldDef>& fields, const std::vector<FieldKey>& keys,
                    std::string_view name, long line, UnknownNames unknown) {
  const HeaderMapping mapping = map_json_key(fields, keys, name, unknown);
  if (mapping.fault) refuse_name(fields, *mapping.fault, name, line);
  // One name went in, so the first entry is its answer, a position or kSkippedName.
  return mapping.fields.front();
}

std::vector<std::size_t> keyed_columns(const std::vector<FieldDef>& fields) {
  std::vector<std::size_t> columns;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Positions are kept, not renumbered: of three fields with the second refused, the result is
    // {0, 2}.
    if (!field_refusal(fields[i])) columns.push_back(i);
  }
  return columns;
}

}  // namespace tab
