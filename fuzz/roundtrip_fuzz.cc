// Fuzz target: the round trip. The input bytes drive the database builder,
// so the database is well-formed by construction: fields of every type
// with their own slots (flags and choices may share one), names with bytes
// that need escapes and names a load cannot tell apart, records of valid values, notes, deleted
// and application-specific records. Then
//   dump -> load (replacing, or appending when chosen) -> dump
// must give the same text (twice the records when appending), and the
// DATA bodies the loader wrote must decode to the values the builder put
// in. The same database dumped and loaded as CSV (in a delimiter the
// input picks, every text quoted or not) and as JSON Lines, from
// ISO-8859-1 or CP850, must give the very bytes the text gave; so must the
// JSON Lines as one array of objects (on one line, and an object a line)
// and as objects over several lines.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/csv_delimiter.h"
#include "format/field.h"
#include "fuzz/harness.h"
#include "fuzz/joined.h"
#include "testsupport/memory_io.h"

namespace {

using namespace tab;
using tab::testsupport::DataBody;
using tab::testsupport::DbBuilder;
using tab::testsupport::TestField;

// Hands out input bytes; zeros once they run out.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t next() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::size_t below(std::size_t n) { return next() % n; }
  bool bit() { return (next() & 1) != 0; }
  // Up to `max` bytes, none of them zero.
  std::string text(std::size_t max) {
    std::string s(below(max + 1), '\0');
    for (char& c : s) {
      std::uint8_t b = next();
      c = static_cast<char>(b == 0 ? 'z' : b);
    }
    return s;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// What one field holds in one record, as the builder stored it.
struct Value {
  bool set = false;  // flags and choices
  std::string text;  // texts, categories, note texts
  std::uint16_t minutes = kNoTime;
  std::array<std::uint8_t, 3> date{kNoDateByte, kNoDateByte, kNoDateByte};
  bool has_note = false;
};

struct Model {
  std::vector<TestField> fields;
  std::vector<std::vector<Value>> records;  // records that are dumped
};

constexpr std::uint8_t kTypes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 200};

// A name that needs escapes now and then, and often one that a load
// cannot tell from an earlier field's (first 20 bytes, no '&', any case):
// the same, in other case, with one '&' more, or its first 20 bytes
// (padded) and one byte more, which the entry stores without a zero byte.
// Other names are kept apart by their suffix.
std::string field_name(Bytes& in, const std::vector<TestField>& fs, std::size_t i) {
  if (fs.empty() || in.below(3) != 0) {
    std::string name = in.text(8) + "_" + std::to_string(i);
    return in.below(8) == 0 ? "&" + name : name;
  }
  std::string name = fs[in.below(fs.size())].name;
  switch (in.below(4)) {
    case 0:
      break;
    case 1:
      for (char& c : name) {
        if (c >= 'a' && c <= 'z')
          c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
          c = static_cast<char>(c - 'A' + 'a');
      }
      break;
    case 2:
      name.insert(in.below(name.size() + 1), 1, '&');
      break;
    default:
      name.resize(kFieldNameMax, 'x');
      if (in.bit()) name.push_back(static_cast<char>(1 + in.below(255)));
      break;
  }
  return name.substr(0, kFieldDefSize - kFieldNameOffset);
}

std::vector<TestField> make_fields(Bytes& in) {
  std::vector<TestField> fs;
  const std::size_t n = 1 + in.below(12);
  std::uint16_t offset = 0;
  for (std::size_t i = 0; i < n; ++i) {
    TestField f;
    f.type = kTypes[in.below(sizeof kTypes)];
    f.name = field_name(in, fs, i);
    const FieldKind kind = field_kind(f.type);
    const bool shares = !fs.empty() && fs.back().type == f.type &&
                        (kind == FieldKind::kFlag || kind == FieldKind::kChoice) && in.bit();
    if (shares) {
      f.data_offset = fs.back().data_offset;
    } else {
      f.data_offset = offset;
      offset = static_cast<std::uint16_t>(offset + (kind == FieldKind::kDate ? 3 : 2));
    }
    if (kind == FieldKind::kText || kind == FieldKind::kCategory) f.flags = kIndirectFlag;
    if (kind == FieldKind::kFlag) {
      // A byte-sized flag has its bits in the low byte.
      f.mask_or_choice = f.type == kFieldFlagByte ? static_cast<std::uint16_t>(1u << in.below(8))
                                                  : static_cast<std::uint16_t>(1u << in.below(16));
    }
    if (kind == FieldKind::kChoice) {
      // Choice values of one byte differ, and none is 0 (an empty byte).
      f.mask_or_choice = shares ? static_cast<std::uint16_t>(fs.back().mask_or_choice % 255 + 1)
                                : static_cast<std::uint16_t>(1 + in.below(255));
    }
    if (in.below(16) == 0) f.flags |= kNoDataFlag;
    if (in.below(8) == 0) f.extra = in.text(6);
    fs.push_back(f);
  }
  return fs;
}

bool dumped(const TestField& f, bool note_fields) {
  if ((f.flags & kNoDataFlag) != 0) return false;
  if (f.type >= kFieldFirstAppDefined) return false;
  return note_fields || f.type != kFieldNote;
}

const char* const kCategoryValues[] = {"", "Work", "Home", "Work;Home", "A;B;C", "Fam\xE9"};

// Builds the database; returns the model of what the dumper must show.
Model build(Bytes& in, DbBuilder& db, std::uint16_t& next_note) {
  Model m;
  m.fields = make_fields(in);
  for (const auto& f : m.fields) db.field(f);
  if (in.bit()) db.category("Old;Names");
  if (in.bit()) db.viewpoint(std::string("\x01\x02\x03", 3));
  if (in.bit()) db.record(20, 0, in.text(10));
  const std::size_t records = in.below(9);
  std::uint16_t number = 0;
  for (std::size_t r = 0; r < records; ++r) {
    DataBody body(m.fields);
    std::vector<Value> values(m.fields.size());
    for (std::size_t i = 0; i < m.fields.size(); ++i) {
      const TestField& f = m.fields[i];
      if ((f.flags & kNoDataFlag) != 0) continue;
      Value& v = values[i];
      switch (field_kind(f.type)) {
        case FieldKind::kFlag:
          body.flag(i, in.bit());
          break;
        case FieldKind::kChoice:
          if (in.bit()) body.choice(i);
          break;
        case FieldKind::kText:
          v.text = in.text(24);
          body.text(i, v.text);
          break;
        case FieldKind::kCategory:
          v.text = kCategoryValues[in.below(std::size(kCategoryValues))];
          body.text(i, v.text);
          break;
        case FieldKind::kTime:
          if (in.bit()) v.minutes = static_cast<std::uint16_t>((in.next() << 8 | in.next()) % 1440);
          body.time(i, v.minutes);
          break;
        case FieldKind::kDate:
          if (in.bit()) {
            v.date = {static_cast<std::uint8_t>(in.below(200)),
                      static_cast<std::uint8_t>(in.below(12)),
                      static_cast<std::uint8_t>(in.below(31))};
            body.date(i, v.date[0] + 1900, v.date[1] + 1, v.date[2] + 1);
          } else {
            body.no_date(i);
          }
          break;
        case FieldKind::kNote:
          if (in.bit()) {
            v.text = in.text(40);
            v.has_note = true;
            db.note(next_note, v.text);
            body.note(i, next_note++);
          } else {
            body.note(i, kNoNote);
          }
          break;
        case FieldKind::kNoValue:
        case FieldKind::kAppDefined:
          break;
      }
    }
    // Fields that share a word or byte: what the record holds is what the
    // finished body reads.
    for (std::size_t i = 0; i < m.fields.size(); ++i) {
      const FieldDef def = m.fields[i].def();
      if (def.no_data()) continue;
      if (def.kind() == FieldKind::kFlag) values[i].set = read_flag(def, body.bytes()).value();
      if (def.kind() == FieldKind::kChoice) values[i].set = read_choice(def, body.bytes()).value();
    }
    if (in.below(6) == 0) db.data(number++, DataBody(m.fields).bytes(), kDeletedFlag);
    db.data(number++, body.bytes(), in.bit() ? kWrittenStatus : 0);
    m.records.push_back(std::move(values));
  }
  return m;
}

// Finds the DATA bodies of a database the loader wrote, in file order.
std::vector<std::string> data_bodies(std::string_view db) {
  std::vector<std::string> bodies;
  MemoryFile file(db);
  BufferedReader reader(file);
  RecordStream stream(reader, DatabaseHeader::from(db));
  while (stream.next()) {
    if (stream.header().type == kTypeData) bodies.emplace_back(stream.body());
  }
  return bodies;
}

std::optional<std::string> note_text(std::string_view db, std::uint16_t number) {
  MemoryFile file(db);
  BufferedReader reader(file);
  RecordStream stream(reader, DatabaseHeader::from(db));
  while (stream.next()) {
    if (stream.header().type == kTypeNote && stream.header().number == number) {
      return std::string(stream.body());
    }
  }
  return std::nullopt;
}

// The loaded body holds what the builder stored (a note by its text).
void check_body(const Model& m, const std::vector<Value>& values, const std::string& body,
                std::string_view db, bool note_fields) {
  for (std::size_t i = 0; i < m.fields.size(); ++i) {
    const TestField& f = m.fields[i];
    if (!dumped(f, note_fields)) continue;
    const FieldDef def = f.def();
    const Value& v = values[i];
    switch (def.kind()) {
      case FieldKind::kFlag:
        FUZZ_REQUIRE(read_flag(def, body) == v.set);
        break;
      case FieldKind::kChoice:
        FUZZ_REQUIRE(read_choice(def, body) == v.set);
        break;
      case FieldKind::kText:
      case FieldKind::kCategory:
        FUZZ_REQUIRE(read_text(def, body) == std::string_view(v.text));
        break;
      case FieldKind::kTime:
        FUZZ_REQUIRE(read_word(def, body) == v.minutes);
        break;
      case FieldKind::kDate:
        FUZZ_REQUIRE(read_date(def, body) == v.date);
        break;
      case FieldKind::kNote: {
        auto number = read_word(def, body);
        FUZZ_REQUIRE(number.has_value());
        if (v.has_note && !v.text.empty()) {
          FUZZ_REQUIRE(note_text(db, *number) == v.text);
        } else {
          FUZZ_REQUIRE(*number == kNoNote);
        }
        break;
      }
      case FieldKind::kNoValue:
      case FieldKind::kAppDefined:
        break;
    }
  }
}

}  // namespace

// The objects of a JSON Lines dump in the other shapes the loader reads:
// one array on one line, one array with an object a line, and each object
// over three lines (its members on the middle one).
std::vector<std::string> json_shapes(const std::string& json_lines) {
  std::vector<std::string_view> objects;
  for (std::size_t at = 0; at < json_lines.size();) {
    const std::size_t end = json_lines.find('\n', at);
    objects.push_back(std::string_view(json_lines).substr(at, end - at));
    at = end + 1;
  }
  std::string one_line = "[", lines = "[\n", pretty;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    one_line += std::string(i > 0 ? "," : "") + std::string(objects[i]);
    lines += std::string(objects[i]) + (i + 1 < objects.size() ? ",\n" : "\n");
    const std::string_view members = objects[i].substr(1, objects[i].size() - 2);
    pretty += "{\n  " + std::string(members) + "\n}\n";
  }
  return {one_line + "]", lines + "]\n", pretty};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const std::uint8_t choice = in.next();
  const bool append = (choice & 1) != 0;
  const bool wrap = (choice & 2) != 0;
  const bool raw = (choice & 4) != 0;
  const bool note_fields = (choice & 8) == 0;

  DbBuilder db(static_cast<std::uint8_t>('A' + (choice >> 4)));
  std::uint16_t next_note = 0;
  const Model m = build(in, db, next_note);
  const std::string path = fuzz::scratch_dir() + "/rt.dat";
  testsupport::write_file(path, db.bytes());

  const fuzz::Dumped before =
      fuzz::dump(db.bytes(), {.note_fields = note_fields, .raw_8bit = raw, .wrap = wrap});
  FUZZ_REQUIRE(before.error.empty());
  // Text without a field reads as blank lines: the format cannot carry it.
  // (A line of one column written as nothing is written as "" instead.)
  bool any_field = false;
  for (const auto& f : m.fields) any_field = any_field || dumped(f, note_fields);
  if (!any_field) return 0;
  const fuzz::Loaded loaded = fuzz::load(path, before.text, append);
  FUZZ_REQUIRE(loaded.error.empty());
  FUZZ_REQUIRE(loaded.data_records == m.records.size());
  fuzz::check_written_database(loaded.db, db.bytes());

  const fuzz::Dumped after =
      fuzz::dump(loaded.db, {.note_fields = note_fields, .raw_8bit = raw, .wrap = wrap});
  FUZZ_REQUIRE(after.error.empty());
  if (append) {
    // The old records, then the same records loaded again (compared
    // unwrapped, where the header line ends at the first line feed).
    const std::string plain =
        fuzz::dump(db.bytes(), {.note_fields = note_fields, .raw_8bit = raw}).text;
    const std::size_t header_end = plain.find('\n') + 1;
    FUZZ_REQUIRE(fuzz::dump(loaded.db, {.note_fields = note_fields, .raw_8bit = raw}).text ==
                 plain + plain.substr(header_end));
  } else {
    // Wrapping may break the lines elsewhere: an empty note is written as
    // two quote pieces, no note as one, and a load makes the one the other.
    FUZZ_REQUIRE(fuzz::join_continuations(after.text) == fuzz::join_continuations(before.text));
  }

  // CSV and JSON Lines give the database the text gave, byte for byte; the
  // CSV in any delimiter (a byte that is none is the comma, so is a zero
  // where the input has run out), with every text quoted or not. A JSON
  // input without objects, which has no header line either, is refused as
  // an input without a header line is.
  const std::string charset = (in.next() & 1) != 0 ? "CP850" : "";
  const std::uint8_t shape = in.next();
  const std::optional<char> delimiter =
      csv_delimiter(std::string(1, static_cast<char>(shape & 0x7F)));
  const bool quote_all = (shape & 0x80) != 0;
  const std::pair<DumpForm, InputForm> forms[] = {{DumpForm::kCsv, InputForm::kCsv},
                                                  {DumpForm::kJson, InputForm::kJson}};
  for (const auto& form : forms) {
    const DumpForm dump_form = form.first;
    const InputForm input_form = form.second;
    const bool csv = dump_form == DumpForm::kCsv;
    const auto loads_the_same = [&](const std::string& text) {
      const fuzz::Loaded same = fuzz::load(path, text, append, input_form, charset,
                                           UnknownNames::kRefuse, csv ? delimiter : std::nullopt);
      if (input_form == InputForm::kJson && m.records.empty()) {
        FUZZ_REQUIRE(same.error.find("): no field mappings found (the input ") !=
                     std::string::npos);
        return;
      }
      FUZZ_REQUIRE(same.error.empty());
      FUZZ_REQUIRE(same.db == loaded.db);
    };
    const fuzz::Dumped utf8 = fuzz::dump(db.bytes(), {.note_fields = note_fields,
                                                      .form = dump_form,
                                                      .charset = charset,
                                                      .delimiter = csv ? delimiter : std::nullopt,
                                                      .quote_all = csv && quote_all});
    FUZZ_REQUIRE(utf8.error.empty());
    loads_the_same(utf8.text);
    if (input_form != InputForm::kJson) continue;
    for (const std::string& shape : json_shapes(utf8.text)) loads_the_same(shape);
  }

  // The loaded records are the last ones, in order.
  const std::vector<std::string> bodies = data_bodies(loaded.db);
  FUZZ_REQUIRE(bodies.size() >= m.records.size());
  const std::size_t first = bodies.size() - m.records.size();
  for (std::size_t r = 0; r < m.records.size(); ++r) {
    check_body(m, m.records[r], bodies[first + r], loaded.db, note_fields);
  }
  return 0;
}
