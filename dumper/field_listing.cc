/*
 * Turns the survey of a database into a list of its fields and writes that list as a table or as
 * JSON. Reading stops with an error when the survey found damage, while refusals of the whole
 * database are kept and make every field unloadable. For fields that share a name group, the
 * column that loads each one is found by mapping the header line of a dump as a load would, once
 * with note fields and once without. Both writers take the finished list and do no reading of
 * their own.
 */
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

// "1st", "2nd", "3rd", "4th", ..., "11th", ..., "21st".
std::string ordinal(std::size_t n) {
  // The tens digit is tested first: 112 has tens 1 and gives "112th", while 122 has tens 2 and
  // last digit 2 and gives "122nd".
  const std::size_t tens = n % 100 / 10, last = n % 10;
  const char* suffix = tens == 1 || last > 3 || last == 0 ? "th"
                       : last == 1                        ? "st"
                       : last == 2                        ? "nd"
                                                          : "rd";
  return std::to_string(n) + suffix;
}

// Per field: which of the columns naming its name group loads it (from 1)
// in the header line of a dump, with its note fields or without them (-o);
// 0 for a field that dump leaves out. Mapped as the load maps it.
std::vector<std::size_t> dump_columns(const std::vector<FieldDef>& defs, const NameGroups& groups,
                                      bool note_fields) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < defs.size(); ++i) {
    // Fields outside every group put no name into the header line and keep column 0.
    if (groups.group_of[i] == NameGroups::kNone) continue;
    if (note_fields || defs[i].type() != kFieldNote) names.emplace_back(defs[i].name());
  }
  std::vector<std::size_t> columns(defs.size(), 0);
  std::vector<std::size_t> named(groups.groups.size(), 0);
  // The mapped fields come in column order, so the running count per group is the column's place
  // among those naming the group. If two columns of one group map to fields 2 and 0, field 2 gets
  // 1 and field 0 gets 2.
  for (std::size_t i : map_header_names(defs, names).fields) {
    columns[i] = ++named[groups.group_of[i]];
  }
  return columns;
}

// Per field of a name group of several: the column of the dump's header
// line that loads it, as the listing words it; "" for every other field.
std::vector<std::string> column_notes(const std::vector<FieldDef>& defs) {
  const NameGroups groups = name_groups(defs);
  const std::vector<std::size_t> all = dump_columns(defs, groups, true);
  const std::vector<std::size_t> without_notes = dump_columns(defs, groups, false);
  std::vector<std::string> notes(defs.size());
  for (std::size_t i = 0; i < defs.size(); ++i) {
    const std::size_t g = groups.group_of[i];
    // A group of one needs no note, as only one column can name it.
    if (g == NameGroups::kNone || groups.groups[g].size() == 1) continue;
    const std::vector<std::size_t>& group = groups.groups[g];
    std::string& note = notes[i];
    note = ordinal(all[i]) + " column naming fields ";
    for (std::size_t k = 0; k < group.size(); ++k) {
      // Indexes count from 0 but positions from 1, so the group 0, 2, 4 reads "1, 3 and 5".
      if (k > 0) note += k + 1 == group.size() ? " and " : ", ";
      note += std::to_string(group[k] + 1);
    }
    // Zero means that a dump with -o leaves the field out, and an equal number would only repeat
    // what is already said.
    if (without_notes[i] != 0 && without_notes[i] != all[i]) {
      note += " (" + ordinal(without_notes[i]) + " with -o)";
    }
  }
  return notes;
}

// Why tabfill refuses a column naming `field` alone, or "".
std::string column_refusal(const FieldDef& field) {
  if (const std::optional<FieldRefusal> refusal = field_refusal(field)) {
    return std::string(refusal_text(*refusal));
  }
  return "";
}

std::string hex4(std::uint16_t v) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s = "0x";
  // Four digits come out whatever the value, highest first, so 16 gives "0x0010" and the masks
  // line up.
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
    // No cell may be longer than its width, or this unsigned difference wraps around.
    // write_field_table keeps to that by taking the widths from the same rows.
    const std::size_t pad = widths[c] - cells[c].size();
    if (right_aligned[c]) line.append(pad, ' ');
    line += cells[c];
    if (!right_aligned[c]) line.append(pad, ' ');
  }
  // Needed because a left-aligned last cell was padded too. For a line of blanks alone the search
  // gives npos, and npos + 1 is 0, which erases it all.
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
      // The array has no terminating zero, so its length must be given.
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
      // Leaves the switch for the name after it, which thus also covers a kind that no case lists.
      break;
  }
  return "application-defined";
}

FieldListing read_field_listing(ByteFile& db) {
  DatabaseSurvey survey = survey_database(db);
  // The survey only records damage; a listing of just the fields before it could pass for the full
  // one.
  if (!survey.damage.empty()) throw Error(survey.damage);
  FieldListing listing;
  // Only this member is moved out, so the fields of the survey stay valid for the reference below.
  listing.database_refusals = std::move(survey.database_refusals);
  const std::vector<FieldDef>& defs = survey.fields;
  std::vector<std::string> columns = column_notes(defs);
  for (std::size_t i = 0; i < defs.size(); ++i) {
    listing.fields.push_back({i + 1, defs[i], column_refusal(defs[i]), std::move(columns[i])});
  }
  return listing;
}

void write_field_table(const FieldListing& listing, HighBytes high_bytes, Output& out) {
  for (const std::string& refusal : listing.database_refusals) {
    out.write(refusal);
    out.put('\n');
  }
  // The titles are a row like the others, so that they count towards the widths and are padded
  // alike.
  std::vector<std::vector<std::string>> rows = {{"#", "name", "type", "mask/choice", "loadable"}};
  for (const ListedField& f : listing.fields) {
    std::string loadable = listing.loadable(f) ? "yes" : "no";
    if (!f.refusal.empty()) loadable += ": " + f.refusal;
    // A refusal and a column never appear together: the column is added only for a loadable field,
    // whose refusal is empty.
    if (listing.loadable(f) && !f.column.empty()) loadable += ": " + f.column;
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
    // JSON has no hex numbers, so the mask is decimal here: 0x0010 in the table is 16.
    out.write(d.kind() == FieldKind::kFlag ? std::to_string(d.mask()) : "null");
    out.write(", \"choice_value\": ");
    out.write(d.kind() == FieldKind::kChoice ? std::to_string(d.choice_value()) : "null");
    out.write(", \"loadable\": ");
    out.write(listing.loadable(f) ? "true" : "false");
    out.write(", \"refusal\": ");
    if (listing.loadable(f)) {
      out.write("null");
    } else {
      // A field that is not loadable has a refusal of its own or the database has at least one, so
      // front() is reached only when the list is not empty. The field's own reason wins.
      write_json_string(f.refusal.empty() ? listing.database_refusals.front() : f.refusal, out);
    }
    out.write(", \"column\": ");
    if (listing.loadable(f) && !f.column.empty()) {
      write_json_string(f.column, out);
    } else {
      out.write("null");
    }
    out.put('}');
  }
  // With no fields the bracket closes at once as "[]"; otherwise it goes on a line of its own
  // after the last object.
  out.write(listing.fields.empty() ? "]\n" : "\n]\n");
}

}  // namespace tab
