// Fuzz target: the line reader, column mapping and record builder on
// arbitrary text, loaded into a fixed realistic database (the example
// address book, with every field type the loader handles).
//
// The line reader reads the text as its bytewise path does (the text
// handed over one byte at a time, and in pieces of a size the input picks;
// whole in the widest blocks the processor runs and in the build's own);
// the scans for plain bytes, stop bytes and ASCII runs find what the
// bytewise scans find, and the character sets that convert by a table of their bytes
// convert the text as iconv does, both ways.
// In those and in sets that convert each text back to check it, a text
// that converts either way converts back to itself.
//
// Text the loader refuses gives one of its messages. Text it takes gives a
// new file of sound structure, one DATA record per record line, that the
// dumper reads without a fatal error; and loading that dump again gives a
// database that dumps to the same text (dump after load is stable). A
// check of the text passes exactly when the load succeeds, counts its
// records, and otherwise begins with the load's message. A load that
// skips the columns that name no field takes what the load takes, to the
// same file, and holds to the same rules.
//
// The same bytes are loaded as CSV (comma-separated, and in a delimiter
// the input picks) and as JSON too: refused with a loader message, or a
// sound new file whose dump in that form loads back to the very same
// file. The CSV reader (in both delimiters) and the JSON reader give for
// the text handed over one byte at a time what they give for it whole and
// in pieces (every value, line counter and message, also reading on after
// refused lines and objects); the CSV reader's stop masks and the run
// converters from UTF-8 find what their bytewise ones find. The JSON
// reader's own parse of objects takes only objects the module takes, with
// the same members, and its string stops are the bytewise ones.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_scan.h"
#include "common/csv_delimiter.h"
#include "format/charset.h"
#include "fuzz/harness.h"
#include "loader/input/column_mapping.h"
#include "loader/input/csv_reader.h"
#include "loader/input/csv_reader_stops.h"
#include "loader/input/json_parser.h"
#include "loader/input/json_reader.h"
#include "loader/input/json_reader_flat.h"
#include "loader/input/plain_bytes.h"
#include "testsupport/memory_io.h"
#include "testsupport/value_transcript.h"

namespace {

const std::string& database_path() {
  static const std::string path = [] {
    std::string p = tab::fuzz::scratch_dir() + "/book.dat";
    tab::testsupport::write_file(p, tab::testsupport::example_database());
    return p;
  }();
  return path;
}

std::string transcript(std::string_view text, std::size_t piece,
                       tab::LineReader::BlockScan scan = tab::LineReader::BlockScan::kWidest) {
  tab::StringSource source(std::string(text), piece);
  tab::LineReader reader(source, "input", scan);
  return tab::testsupport::value_transcript(reader);
}

const std::vector<tab::FieldDef>& example_field_defs() {
  static const std::vector<tab::FieldDef> fields = [] {
    std::vector<tab::FieldDef> defs;
    for (const auto& f : tab::testsupport::example_fields()) defs.push_back(f.def());
    return defs;
  }();
  return fields;
}

std::string json_transcript(std::string_view text, std::size_t piece) {
  tab::StringSource source(std::string(text), piece);
  tab::JsonReader reader(source, "input", *tab::Charset::open("ISO-8859-1"));
  tab::map_header_line(reader, example_field_defs());
  return tab::testsupport::value_transcript(reader);
}

// The CSV reader's transcript, its columns that name no field skipped.
std::string csv_transcript(std::string_view text, std::size_t piece, char delimiter) {
  tab::StringSource source(std::string(text), piece);
  tab::CsvReader reader(source, "input", *tab::Charset::open("ISO-8859-1"), delimiter);
  try {
    tab::map_header_line(reader, example_field_defs(), tab::UnknownNames::kSkip);
  } catch (const tab::Error& e) {
    return std::string("header: ") + e.what();
  }
  return tab::testsupport::value_transcript(reader);
}

// Loads `text` as CSV (in `delimiter`, dumped back with every text quoted
// or not) or JSON Lines and holds the result to the rules above.
void load_utf8_form(const std::string& path, std::string_view text, const std::string& original,
                    tab::DumpForm dump_form, tab::InputForm input_form,
                    std::optional<char> delimiter = std::nullopt, bool quote_all = false) {
  using namespace tab;
  const fuzz::Loaded loaded =
      fuzz::load(path, text, false, input_form, "", UnknownNames::kRefuse, delimiter);
  if (!loaded.error.empty()) return;
  fuzz::check_written_database(loaded.db, original);
  const fuzz::Dumped dumped =
      fuzz::dump(loaded.db, {.form = dump_form, .delimiter = delimiter, .quote_all = quote_all});
  FUZZ_REQUIRE(dumped.error.empty());
  const fuzz::Loaded again =
      fuzz::load(path, dumped.text, false, input_form, "", UnknownNames::kRefuse, delimiter);
  FUZZ_REQUIRE(again.error.empty());
  FUZZ_REQUIRE(again.db == loaded.db);
}

// `delimiter`: the CSV's other than the comma.
void check_scans(std::string_view text, char delimiter) {
  using namespace tab;
  for (std::size_t from = 0; from < text.size() && from < 48; ++from) {
    const std::string_view rest = text.substr(from);
    for (bool quoting : {false, true}) {
      FUZZ_REQUIRE(plain_bytes(rest, quoting) == plain_bytes_bytewise(rest, quoting));
    }
    // The CSV reader's runs: quoted, and unquoted in either delimiter.
    for (char stop : {'"', ',', delimiter}) {
      FUZZ_REQUIRE(find_first_of_three(rest, stop, '\r', '\n') ==
                   find_first_of_three_bytewise(rest, stop, '\r', '\n'));
    }
    FUZZ_REQUIRE(ascii_run(rest) == ascii_run_bytewise(rest));
  }
  // The CSV reader's stop masks, in both delimiters.
  for (char d : {',', delimiter}) {
    std::vector<CsvStopBlock> bytewise((text.size() + 63) / 64), fast(bytewise.size());
    find_csv_stops_bytewise(text, d, bytewise.data());
    for (const NamedCsvStopFinder& finder : fast_csv_stop_finders()) {
      finder.find(text, d, fast.data());
      FUZZ_REQUIRE(fast == bytewise);
    }
  }
  // The JSON reader's string stops.
  std::vector<std::uint64_t> bytewise((text.size() + 63) / 64), fast(bytewise.size());
  find_json_string_stops_bytewise(text, bytewise.data());
  for (const NamedJsonStopFinder& finder : fast_json_string_stop_finders()) {
    finder.find(text, fast.data());
    FUZZ_REQUIRE(fast == bytewise);
  }
}

// The JSON reader's own parse of objects, of the text and of each of its
// lines: what it takes, the module takes with the same members, or
// refuses as not UTF-8 where the text is not.
void check_flat_objects(std::string_view text) {
  using namespace tab;
  static JsonParser parser;
  static FlatJsonObject flat;
  const auto check = [&](std::string_view part) {
    std::string padded(part);
    padded.append(TAB_JSON_PADDING, ' ');
    if (!flat.parse(std::string_view(padded).substr(0, part.size()))) return;
    const JsonParser::Object object = parser.parse(padded.data(), part.size());
    if (valid_utf8_prefix(part) != part.size()) {
      FUZZ_REQUIRE(object.status == TAB_JSON_INVALID_UTF8);
      return;
    }
    FUZZ_REQUIRE(object.status == TAB_JSON_OK);
    FUZZ_REQUIRE(object.members.size() == flat.members().size());
    for (std::size_t i = 0; i < object.members.size(); ++i) {
      const tab_json_member& a = object.members[i];
      const tab_json_member& b = flat.members()[i];
      FUZZ_REQUIRE(a.kind == b.kind);
      FUZZ_REQUIRE(std::string_view(a.key, a.key_length) == std::string_view(b.key, b.key_length));
      FUZZ_REQUIRE(std::string_view(a.value, a.value_length) ==
                   std::string_view(b.value, b.value_length));
    }
  };
  check(text);
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = std::min(text.find('\n', from), text.size());
    check(text.substr(from, end - from));
    from = end + 1;
  }
}

// The run converters of the texts from UTF-8, by ISO-8859-1's table of
// the characters below U+0800 (a byte for U+0000 to U+00FF), without a
// doubled byte and with the CSV quote: each stops where the bytewise one
// stops, having written the same bytes.
void check_utf8_runs(std::string_view text) {
  using namespace tab;
  static const std::vector<std::int16_t> low_byte = [] {
    std::vector<std::int16_t> bytes(0x800, -1);
    for (int cp = 0; cp < 0x100; ++cp) bytes[cp] = static_cast<std::int16_t>(cp);
    return bytes;
  }();
  static const std::vector<std::uint8_t> byte_80_to_ff = [] {
    std::vector<std::uint8_t> bytes(0x80);
    for (int cp = 0x80; cp < 0x100; ++cp) bytes[cp - 0x80] = static_cast<std::uint8_t>(cp);
    return bytes;
  }();
  for (char doubled : {'\0', '"'}) {
    const Utf8RunTable table{low_byte.data(), byte_80_to_ff.data(), doubled};
    std::string bytewise(text.size() + kUtf8RunSlack, '\0'), fast(bytewise.size(), '\0');
    const Utf8RunPosition stop = convert_utf8_runs_bytewise(text, table, bytewise.data(), {});
    for (const NamedUtf8RunConverter& converter : fast_utf8_run_converters()) {
      FUZZ_REQUIRE(converter.convert(text, table, fast.data(), {}) == stop);
      FUZZ_REQUIRE(fast.compare(0, stop.out, bytewise, 0, stop.out) == 0);
    }
  }
}

// The sets of `names` that iconv has.
std::vector<tab::Charset> open_sets(std::initializer_list<const char*> names) {
  std::vector<tab::Charset> sets;
  for (const char* name : names) {
    if (auto c = tab::Charset::open(name)) sets.push_back(std::move(*c));
  }
  return sets;
}

// What converts, either way, converts back to itself; a failure names a
// part of the input.
void check_converts_back(tab::Charset& set, std::string_view text) {
  using Reason = tab::ConversionFailure::Reason;
  for (bool to_utf8 : {true, false}) {
    std::string there, back;
    const auto f = to_utf8 ? set.to_utf8(text, there) : set.from_utf8(text, there);
    if (f) {
      FUZZ_REQUIRE(f->position + f->length <= text.size());
      FUZZ_REQUIRE((f->reason == Reason::kNotRestored) == (f->length > 0));
      continue;
    }
    FUZZ_REQUIRE(!(to_utf8 ? set.from_utf8(there, back) : set.to_utf8(there, back)));
    FUZZ_REQUIRE(back == text);
  }
}

void check_charsets(std::string_view text) {
  using namespace tab;
  static std::vector<Charset> by_table = open_sets({"ISO-8859-1", "CP1252", "KOI8-R"});
  // CP1258 composes a letter and a combining mark; EUC-JP, of more bytes a
  // character, writes the yen sign as a backslash.
  static std::vector<Charset> checked = open_sets({"CP1258", "EUC-JP"});
  for (Charset& set : by_table) {
    std::string fast, slow;
    FUZZ_REQUIRE(set.to_utf8(text, fast) == set.to_utf8_by_iconv(text, slow));
    FUZZ_REQUIRE(fast == slow);
    fast.clear();
    slow.clear();
    FUZZ_REQUIRE(set.from_utf8(text, fast) == set.from_utf8_by_iconv(text, slow));
    FUZZ_REQUIRE(fast == slow);
    check_converts_back(set, text);
  }
  for (Charset& set : checked) check_converts_back(set, text);
}

// A load that skips the columns that name no field (--skip-unknown) takes
// whatever the load takes, to the same new file; its check passes exactly
// when it succeeds; a new file it writes is sound; its warnings are lines
// of printable text.
void check_skipping_load(const std::string& path, std::string_view text,
                         const std::string& original, const tab::fuzz::Loaded& first) {
  using namespace tab;
  const fuzz::Loaded skipping =
      fuzz::load(path, text, false, InputForm::kText, "", UnknownNames::kSkip);
  const fuzz::Checked checked = fuzz::check(path, text, false, UnknownNames::kSkip);
  FUZZ_REQUIRE(checked.passed == skipping.error.empty());
  if (!skipping.error.empty()) {
    FUZZ_REQUIRE(!first.error.empty());
    FUZZ_REQUIRE(checked.first_message == printable_text(skipping.error));
    return;
  }
  FUZZ_REQUIRE(checked.records == skipping.data_records);
  if (first.error.empty()) FUZZ_REQUIRE(skipping.db == first.db);
  fuzz::check_written_database(skipping.db, original);
  for (const std::string& w : skipping.warnings) {
    fuzz::check_message_line(loader_message(0, "warning: " + w));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tab;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string& path = database_path();
  const std::string original = testsupport::example_database();

  const std::string bytewise = transcript(text, 1);
  FUZZ_REQUIRE(transcript(text, std::string::npos) == bytewise);
  FUZZ_REQUIRE(transcript(text, std::string::npos, tab::LineReader::BlockScan::kPortable) ==
               bytewise);
  if (size > 0) FUZZ_REQUIRE(transcript(text, 1 + data[0] % 64) == bytewise);
  // The delimiter of the second CSV load: the text's last byte where it
  // may be one, else a semicolon or a tab.
  const char last = size > 0 ? static_cast<char>(data[size - 1]) : '\0';
  const char delimiter = csv_delimiter(std::string(1, last)).value_or(size % 2 ? ';' : '\t');
  check_scans(text, delimiter);
  check_flat_objects(text);
  check_utf8_runs(text);
  check_charsets(text);
  const std::string json_bytewise = json_transcript(text, 1);
  FUZZ_REQUIRE(json_transcript(text, std::string::npos) == json_bytewise);
  if (size > 0) FUZZ_REQUIRE(json_transcript(text, 1 + data[0] % 64) == json_bytewise);

  for (char d : {',', delimiter}) {
    const std::string csv_bytewise = csv_transcript(text, 1, d);
    FUZZ_REQUIRE(csv_transcript(text, std::string::npos, d) == csv_bytewise);
    if (size > 0) FUZZ_REQUIRE(csv_transcript(text, 1 + data[0] % 64, d) == csv_bytewise);
  }

  load_utf8_form(path, text, original, DumpForm::kCsv, InputForm::kCsv);
  load_utf8_form(path, text, original, DumpForm::kCsv, InputForm::kCsv, delimiter, size % 3 == 0);
  load_utf8_form(path, text, original, DumpForm::kJson, InputForm::kJson);

  const fuzz::Loaded first = fuzz::load(path, text, false);
  const fuzz::Checked checked = fuzz::check(path, text, false);
  FUZZ_REQUIRE(checked.passed == first.error.empty());
  check_skipping_load(path, text, original, first);
  if (!first.error.empty()) {
    FUZZ_REQUIRE(checked.first_message == printable_text(first.error));
    return 0;
  }
  FUZZ_REQUIRE(checked.records == first.data_records);
  fuzz::check_written_database(first.db, original);
  const fuzz::Dumped once = fuzz::dump(first.db);
  FUZZ_REQUIRE(once.error.empty());
  // The header line and one line per record.
  std::size_t lines = 0;
  for (char c : once.text) lines += c == '\n';
  FUZZ_REQUIRE(lines == 1 + first.data_records);

  const fuzz::Loaded second = fuzz::load(path, once.text, false);
  FUZZ_REQUIRE(second.error.empty());
  FUZZ_REQUIRE(second.data_records == first.data_records);
  const fuzz::Dumped twice = fuzz::dump(second.db);
  FUZZ_REQUIRE(twice.error.empty());
  FUZZ_REQUIRE(twice.text == once.text);
  return 0;
}
