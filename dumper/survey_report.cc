/*
 * Writes a finished DatabaseSurvey either as a table of aligned lines or as one JSON object. Both
 * forms take the record counts from kind_counts and share the helpers for kind and version, so a
 * count added there shows up in both. Each form is put together in memory before its first write,
 * so a category name that can't be converted ends the JSON form with nothing written. Damage and
 * refusals are reported as values here, not thrown.
 */
#include "dumper/survey_report.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dumper/json_writer.h"
#include "dumper/messages.h"
#include "dumper/utf8_values.h"

namespace tab {

namespace {

// For nullopt kind_text leaves out the parentheses and the JSON form writes null as kind_name.
std::optional<std::string_view> kind_name(std::uint8_t kind) {
  switch (kind) {
    case kKindAppointmentBook:
      return "appointment book";
    case kKindWorldTime:
      return "world time";
    default:
      return std::nullopt;
  }
}

// "2.1": the two version bytes.
std::string version_text(const DatabaseHeader& header) {
  // The casts keep a byte above 127 from being printed as a negative number where it is held as a
  // signed char: 0xFF reads 255.
  return std::to_string(static_cast<std::uint8_t>(header.bytes[kVersionFirstOffset])) + "." +
         std::to_string(static_cast<std::uint8_t>(header.bytes[kVersionSecondOffset]));
}

// The counts by kind, each with its label and its JSON key.
struct KindCount {
  std::string_view label;
  std::string_view key;
  std::size_t count;
};

// The order of this list is the order of the counts in both forms. Label and key are views of
// string literals, so the entries may be copied and kept freely.
std::vector<KindCount> kind_counts(const RecordCounts& r) {
  return {
      {"DATA", "data", r.data},
      {"deleted DATA", "deleted_data", r.deleted_data},
      {"NOTE", "note", r.note},
      {"FIELDDEF", "fielddef", r.fielddef},
      {"CATEGORY", "category", r.category},
      {"VIEWPOINT", "viewpoint", r.viewpoint},
      {"application-specific", "application", r.application},
      {"other", "other", r.other},
      {"deleted other", "deleted_other", r.deleted_other},
  };
}

// "65 'A'", "87 'W' (world time)": the byte, its character when it is
// printable ASCII, and the name of its kind.
std::string kind_text(std::uint8_t kind) {
  std::string text = std::to_string(kind);
  // The blank, 0x20, is left out as well: kind 32 reads "32", without a character behind it.
  if (kind > 0x20 && kind < 0x7F) text += std::string(" '") + static_cast<char>(kind) + "'";
  if (const std::optional<std::string_view> name = kind_name(kind)) {
    text += " (" + std::string(*name) + ")";
  }
  return text;
}

std::string categories_text(const std::vector<std::string>& names, HighBytes high_bytes) {
  // The word also keeps the value from being empty, which write_survey_table would print as a bare
  // label.
  if (names.empty()) return "none";
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += ", ";
    text += quoted_text(name, high_bytes);
  }
  return text;
}

}  // namespace

void write_survey_table(const DatabaseSurvey& survey, std::uint64_t size, HighBytes high_bytes,
                        Output& out) {
  // "records" has an empty value because it is the heading of the indented counts that follow.
  std::vector<std::pair<std::string, std::string>> lines = {
      {"kind", kind_text(survey.header.kind())},
      {"version", version_text(survey.header)},
      {"size", std::to_string(size) + " bytes"},
      {"records", ""},
  };
  for (const KindCount& k : kind_counts(survey.records)) {
    lines.emplace_back("  " + std::string(k.label), std::to_string(k.count));
  }
  lines.insert(lines.end(), {
                                {"categories", categories_text(survey.categories, high_bytes)},
                                {"fields", std::to_string(survey.fields.size())},
                                {"index entries", std::to_string(survey.index_entries.total())},
                                {"free index entries", std::to_string(free_index_entries(survey))},
                                {"loadable", survey.loadable() ? "yes" : "no"},
                            });
  // Every refusal gets a line here, while the JSON form gives only the first. Without refusals or
  // damage their lines are missing from the table, where JSON has null.
  for (const std::string& refusal : survey.database_refusals)
    lines.emplace_back("refusal", refusal);
  // survey.damage is a complete fatal message, so its "tabspill: " is taken off before it is shown
  // as a value.
  if (!survey.damage.empty()) lines.emplace_back("damage", dumper_message_text(survey.damage));
  // Measured once all lines are known. The longest label is "  application-specific" with 22
  // characters, so "kind" is followed by 22 + 2 - 4 = 20 blanks and the values start after 24
  // characters.
  std::size_t width = 0;
  for (const auto& line : lines) width = std::max(width, line.first.size());
  for (const auto& [label, value] : lines) {
    std::string line = label;
    if (!value.empty()) line += std::string(width + 2 - label.size(), ' ') + value;
    out.write(line);
    out.put('\n');
  }
}

void write_survey_json(const DatabaseSurvey& survey, std::uint64_t size, Charset& charset,
                       std::string_view database, Output& out) {
  std::string categories = "[";
  for (std::size_t i = 0; i < survey.categories.size(); ++i) {
    const std::string& name = survey.categories[i];
    std::string utf8;
    // Names are converted from the character set of the database, and the first one that fails
    // ends the survey. The message counts from 1, so index 0 is reported as "category 1".
    if (auto bad = charset.to_utf8(name, utf8)) {
      database_fail("category " + std::to_string(i + 1) + ": " +
                        utf8_failure_text(charset, *bad, name, "of its name"),
                    database);
    }
    if (i > 0) categories += ", ";
    append_json_string(categories, utf8);
  }
  categories += "]";
  std::string records = "{";
  for (const KindCount& k : kind_counts(survey.records)) {
    // The text starts as "{", so a size above 1 means that a member is already there and a comma
    // is due. The members of the outer object are separated by the same test.
    if (records.size() > 1) records += ", ";
    append_json_string(records, k.key);
    records += ": " + std::to_string(k.count);
  }
  records += "}";
  const auto json_string_or_null = [](std::optional<std::string_view> text) {
    std::string json;
    if (!text) return std::string("null");
    append_json_string(json, *text);
    return json;
  };
  const std::optional<std::string_view> refusal =
      survey.database_refusals.empty()
          ? std::nullopt
          : std::optional<std::string_view>(survey.database_refusals.front());
  const std::optional<std::string_view> damage =
      survey.damage.empty() ? std::nullopt
                            : std::optional<std::string_view>(dumper_message_text(survey.damage));
  // The values are finished JSON that is added as it stands. Numbers, true and false go in bare,
  // while a text must first pass through json_string_or_null. The version is given as a string, so
  // 2.10 stays distinct from 2.1.
  const std::pair<std::string_view, std::string> members[] = {
      {"kind", std::to_string(survey.header.kind())},
      {"kind_name", json_string_or_null(kind_name(survey.header.kind()))},
      {"version", json_string_or_null(version_text(survey.header))},
      {"size", std::to_string(size)},
      {"records", records},
      {"categories", categories},
      {"fields", std::to_string(survey.fields.size())},
      {"index_entries", std::to_string(survey.index_entries.total())},
      {"free_index_entries", std::to_string(free_index_entries(survey))},
      {"loadable", survey.loadable() ? "true" : "false"},
      {"refusal", json_string_or_null(refusal)},
      {"damage", json_string_or_null(damage)},
  };
  std::string json = "{";
  for (const auto& [key, value] : members) {
    json += json.size() > 1 ? ",\n  " : "\n  ";
    append_json_string(json, key);
    json += ": " + value;
  }
  json += "\n}\n";
  out.write(json);
}

}  // namespace tab
