#include "dumper/field_listing.h"

#include <algorithm>
#include <optional>

#include "dumper/database_survey.h"
#include "dumper/messages.h"
#include "dumper/text_writer.h"
#include "format/acceptance.h"
#include "format/error.h"
#include "format/field_name.h"
#include "format/value_text.h"

namespace tab {

namespace {

// Why tabfill refuses a column naming defs[i]: a column names the first
// field whose name matches, so a later field of a matching name can never
// be loaded; then the field's own refusal.
std::string column_refusal(const std::vector<FieldDef>& defs, std::size_t i) {
  // A name always matches its own field.
  if (const std::size_t first = named_field(defs, defs[i].name()).value(); first < i) {
    return "name taken by field " + std::to_string(first + 1);
  }
  if (const std::optional<FieldRefusal> refusal = field_refusal(defs[i])) {
    return std::string(refusal_text(*refusal));
  }
  return "";
}

std::string hex4(std::uint16_t v) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s = "0x";
  for (int shift = 12; shift >= 0; shift -= 4) s.push_back(kDigits[(v >> shift) & 0xF]);
  return s;
}

// The mask of a flag or the choice value of a choice, as the table shows it.
std::string mask_text(const FieldDef& f) {
  if (f.kind() == FieldKind::kFlag) return hex4(f.mask());
  if (f.kind() == FieldKind::kChoice) return std::to_string(f.choice_value());
  return "";
}

// Writes the cells of a row, each padded to its column's width but the
// last, which ends the line without trailing blanks.
void write_row(const std::vector<std::string>& cells, const std::vector<std::size_t>& widths,
               const std::vector<bool>& right_aligned, Output& out) {
  std::string line;
  for (std::size_t c = 0; c < cells.size(); ++c) {
    if (c > 0) line += "  ";
    const std::size_t pad = widths[c] - cells[c].size();
    if (right_aligned[c]) line.append(pad, ' ');
    line += cells[c];
    if (!right_aligned[c]) line.append(pad, ' ');
  }
  line.erase(line.find_last_not_of(' ') + 1);
  out.write(line);
  out.put('\n');
}

void write_json_string(std::string_view s, Output& out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out.put('"');
  for (char ch : s) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == '"' || b == '\\') {
      out.put('\\');
      out.put(ch);
    } else if (b < 0x20 || b > 0x7E) {
      const char escape[6] = {'\\', 'u', '0', '0', kDigits[b >> 4], kDigits[b & 0xF]};
      out.write(std::string_view(escape, sizeof escape));
    } else {
      out.put(ch);
    }
  }
  out.put('"');
}

}  // namespace

std::string_view field_type_name(std::uint8_t type) {
  switch (field_kind(type)) {
    case FieldKind::kFlag:
      return "flag";
    case FieldKind::kText:
      return "text";
    case FieldKind::kCategory:
      return "category";
    case FieldKind::kTime:
      return "time";
    case FieldKind::kDate:
      return "date";
    case FieldKind::kChoice:
      return "choice";
    case FieldKind::kNote:
      return "note";
    case FieldKind::kNoValue:
      return "no value";
    case FieldKind::kAppDefined:
      break;
  }
  return "application-defined";
}

FieldListing read_field_listing(ByteFile& db) {
  DatabaseSurvey survey = survey_database(db);
  if (!survey.damage.empty()) throw Error(survey.damage);
  FieldListing listing;
  listing.database_refusals = std::move(survey.database_refusals);
  const std::vector<FieldDef>& defs = survey.fields;
  for (std::size_t i = 0; i < defs.size(); ++i) {
    listing.fields.push_back({i + 1, defs[i], column_refusal(defs, i)});
  }
  return listing;
}

void write_field_table(const FieldListing& listing, HighBytes high_bytes, Output& out) {
  for (const std::string& refusal : listing.database_refusals) {
    out.write(refusal);
    out.put('\n');
  }
  std::vector<std::vector<std::string>> rows = {{"#", "name", "type", "mask/choice", "loadable"}};
  for (const ListedField& f : listing.fields) {
    std::string loadable = listing.loadable(f) ? "yes" : "no";
    if (!f.refusal.empty()) loadable += ": " + f.refusal;
    rows.push_back(
        {std::to_string(f.position), quoted_text(f.def.name(), high_bytes),
         std::string(field_type_name(f.def.type())) + " (" + std::to_string(f.def.type()) + ")",
         mask_text(f.def), loadable});
  }
  std::vector<std::size_t> widths(rows[0].size(), 0);
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  const std::vector<bool> right_aligned = {true, false, false, false, false};
  for (const auto& row : rows) write_row(row, widths, right_aligned, out);
}

void write_field_json(const FieldListing& listing, Output& out) {
  out.put('[');
  for (std::size_t i = 0; i < listing.fields.size(); ++i) {
    const ListedField& f = listing.fields[i];
    const FieldDef& d = f.def;
    out.write(i == 0 ? "\n  {\"position\": " : ",\n  {\"position\": ");
    out.write(std::to_string(f.position));
    out.write(", \"name\": ");
    write_json_string(d.name(), out);
    out.write(", \"type\": ");
    write_json_string(field_type_name(d.type()), out);
    out.write(", \"type_number\": ");
    out.write(std::to_string(d.type()));
    out.write(", \"mask\": ");
    out.write(d.kind() == FieldKind::kFlag ? std::to_string(d.mask()) : "null");
    out.write(", \"choice_value\": ");
    out.write(d.kind() == FieldKind::kChoice ? std::to_string(d.choice_value()) : "null");
    out.write(", \"loadable\": ");
    out.write(listing.loadable(f) ? "true" : "false");
    out.write(", \"refusal\": ");
    if (listing.loadable(f)) {
      out.write("null");
    } else {
      write_json_string(f.refusal.empty() ? listing.database_refusals.front() : f.refusal, out);
    }
    out.put('}');
  }
  out.write(listing.fields.empty() ? "]\n" : "\n]\n");
}

}  // namespace tab
