#include "dumper/field_listing.h"

#include <algorithm>
#include <optional>

#include "dumper/header_check.h"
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

// A refusal of the database for a record of the type `type` that lies at
// `place`: "databases with record types above 31 cannot be loaded with
// tabfill (type 40 at offset 97)".
std::string record_refusal_sentence(DatabaseRefusal refusal, std::uint8_t type,
                                    const std::string& place) {
  return std::string(refusal_sentence(refusal)) + " (type " + std::to_string(type) + " " + place +
         ")";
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

// The name as a dump writes it: quoted, every byte as its piece.
std::string quoted_name(std::string_view name, HighBytes high_bytes) {
  const EscapeTable table(high_bytes == HighBytes::kRaw);
  std::string quoted(1, kQuote);
  for (char c : name) quoted += table.piece(static_cast<std::uint8_t>(c));
  quoted += kQuote;
  return quoted;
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
  const DatabaseHeader header = read_database_header(db);
  FieldListing listing;
  if (const std::optional<DatabaseRefusal> kind = kind_refusal(header)) {
    listing.database_refusals.emplace_back(refusal_sentence(*kind));
  }
  // The first record of a type above 31 is named; the header's own record
  // comes before the stream.
  const RecordHeader own = header.own_record();
  std::optional<std::string> type_refusal;
  if (const std::optional<DatabaseRefusal> type = record_refusal(own)) {
    type_refusal = record_refusal_sentence(*type, own.type, "of the database header");
  }
  BufferedReader reader(db);
  RecordStream stream(reader, header);
  std::vector<FieldDef> defs;
  while (stream.next()) {
    const RecordHeader& h = stream.header();
    if (const std::optional<DatabaseRefusal> type = record_refusal(h); type && !type_refusal) {
      type_refusal =
          record_refusal_sentence(*type, h.type, "at offset " + std::to_string(stream.offset()));
    }
    if (h.type == kTypeFieldDef) defs.push_back(FieldDef::from_body(stream.body()));
  }
  if (!stream.damage().empty()) throw Error(stream.damage());
  if (type_refusal) listing.database_refusals.push_back(std::move(*type_refusal));
  if (const std::optional<DatabaseRefusal> none = definitions_refusal(defs.size())) {
    listing.database_refusals.emplace_back(refusal_sentence(*none));
  }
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
        {std::to_string(f.position), quoted_name(f.def.name(), high_bytes),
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
