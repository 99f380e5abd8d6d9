// Fuzz target: the dumper on arbitrary database bytes. The first input byte
// chooses the options, the rest is the database file.
//
// Besides crashes and sanitizer reports it checks what must hold for every
// dump:
//  - the same bytes dump to the same text and warnings every time;
//  - a wrapped dump joined at its continuations is the unwrapped dump, and
//    both end with the same fatal message or none;
//  - no output line is longer than a wrapped line can get, and no control
//    byte but the line feed (nor, without raw 8-bit output, a byte above
//    0x7F) reaches the text unescaped;
//  - the fast escapers of quoted texts (words, SSE2 where the build has
//    it, and AVX-512 where the processor runs it), given the database bytes
//    as a text, write what the byte-by-byte escaper writes, the JSON
//    escaper and the CSV quote doubling what their bytewise ones write, the
//    fast one-pass writers of the CSV and JSON pieces (in ISO-8859-1 and
//    CP1252) what their bytewise ones write, and these what a conversion
//    and the bytewise doubling or escaping write, and
//    the scan of the CSV form (in a delimiter the options byte picks) finds
//    what the bytewise scan finds;
//  - a dump without a fatal message is complete: the file ends between two
//    records, and not before the index table the header names (or the
//    stream reaches its INDEX record), and every live DATA record has its
//    line;
//  - every warning and every fatal message, as printed, is one line of
//    printable text;
//  - the survey of --info refuses what the dump refuses before its first
//    line, names the damage the dump ends with, counts the dump's record
//    lines when there is none, and writes its text (plain ASCII without
//    raw 8-bit output) and its JSON whole.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_scan.h"
#include "dumper/csv_writer.h"
#include "dumper/database_survey.h"
#include "dumper/json_writer.h"
#include "dumper/messages.h"
#include "dumper/record_stream.h"
#include "dumper/spill_run.h"
#include "dumper/survey_report.h"
#include "dumper/text_escaper.h"
#include "format/bytes.h"
#include "format/charset.h"
#include "format/error.h"
#include "format/layout.h"
#include "fuzz/harness.h"
#include "fuzz/joined.h"
#include "testsupport/memory_io.h"

namespace {

struct Dump {
  std::string text;
  std::string warnings;
  std::string error;  // the fatal message, empty after a complete dump
};

Dump dump(const tab::DumpOptions& options, std::string_view db) {
  tab::MemoryFile file(db);
  tab::StringOutput out, warn;
  Dump d;
  try {
    tab::dump_database(options, file, out, warn);
  } catch (const tab::Error& e) {
    d.error = e.what();
    if (d.error.empty()) std::abort();
  }
  d.text = out.text();
  d.warnings = warn.text();
  return d;
}

void check_text(const tab::DumpOptions& options, std::string_view text) {
  std::size_t line = 0;
  for (char ch : text) {
    auto b = static_cast<unsigned char>(ch);
    if (b == '\n') {
      line = 0;
      continue;
    }
    ++line;
    if (b < 0x20 || b == 0xFF || (b >= 0x80 && !options.raw_8bit)) std::abort();
    // 70 columns, one four-character escape past them, then the backslash.
    if (options.wrap && line > 75) std::abort();
  }
}

// What a pass of the pieces wrote, whether the text needs quotes and its
// line ends; nothing but that it met a byte the set does not define when it
// did.
struct PiecePass {
  std::string written;
  bool undefined = false, needs_quotes = false;
  long line_ends = 0;
  bool operator==(const PiecePass&) const = default;
};

PiecePass piece_pass(const std::vector<char>& out, const tab::PieceRun& r, bool needs_quotes,
                     long line_ends) {
  if (r.undefined) return {"", true, false, 0};
  return {std::string(out.data(), r.written), false, needs_quotes, line_ends};
}

// The one-pass writers of the CSV and JSON pieces, in two sets (one with
// bytes it does not define and forms of three bytes): every fast one writes
// what the bytewise one writes, and that is what the conversion followed by
// the bytewise quote doubling or JSON escaping writes.
void check_piece_passes(std::string_view text, char delimiter) {
  struct Set {
    tab::Charset charset;
    std::unique_ptr<tab::Utf8Pieces> csv, json;
  };
  static std::vector<Set> sets = [] {
    std::vector<Set> all;
    for (const char* name : {"ISO-8859-1", "CP1252"}) {
      tab::Charset c = *tab::Charset::open(name);
      auto csv = tab::make_csv_pieces(c.utf8_forms());
      auto json = tab::make_json_pieces(c.utf8_forms());
      all.push_back({std::move(c), std::move(csv), std::move(json)});
    }
    return all;
  }();
  for (Set& set : sets) {
    std::string utf8;
    const bool undefined = set.charset.to_utf8(text, utf8).has_value();
    std::vector<char> want(tab::kJsonRoomPerByte * utf8.size() + tab::kJsonSlack);
    std::vector<char> out(tab::kCsvRoomPerByte * text.size() + tab::kPieceSlack);
    const tab::CsvRun quoted = tab::quote_pieces_bytewise(text, *set.csv, delimiter, out.data());
    const PiecePass csv = piece_pass(out, quoted.run, quoted.needs_quotes, quoted.line_ends);
    FUZZ_REQUIRE(csv.undefined == undefined);
    if (!undefined) {
      const std::size_t doubled = tab::double_quotes_bytewise(utf8, want.data());
      FUZZ_REQUIRE(csv.written == std::string_view(want.data(), doubled));
      FUZZ_REQUIRE(csv.line_ends == tab::line_ends_bytewise(text));
    }
    for (const tab::NamedQuoter& fast : tab::fast_quoters()) {
      if (std::string_view(fast.name) == "avx512" && set.csv->four_byte_forms) continue;
      const tab::CsvRun r = fast.quote(text, *set.csv, delimiter, out.data());
      FUZZ_REQUIRE(piece_pass(out, r.run, r.needs_quotes, r.line_ends) == csv);
    }
    out.assign(tab::kJsonRoomPerByte * text.size() + tab::kPieceSlack, 0);
    const PiecePass json =
        piece_pass(out, tab::escape_pieces_bytewise(text, *set.json, out.data()), false, 0);
    FUZZ_REQUIRE(json.undefined == undefined);
    if (!undefined) {
      const std::size_t escaped = tab::escape_json_bytewise(utf8, want.data());
      FUZZ_REQUIRE(json.written == std::string_view(want.data(), escaped));
    }
    for (const tab::NamedJsonEscaper& fast : tab::fast_json_escapers()) {
      FUZZ_REQUIRE(piece_pass(out, fast.escape(text, *set.json, out.data()), false, 0) == json);
    }
  }
}

// `delimiter`: of the CSV's scan for bytes that need quotes.
void check_escapers(std::string_view text, bool raw, char delimiter) {
  const tab::EscapeTable table(raw);
  std::vector<char> want(tab::kEscapeRoomPerByte * text.size() + tab::kEscapeSlack);
  std::vector<char> got(want.size());
  const std::string_view expected(want.data(), tab::escape_text_bytewise(text, table, want.data()));
  FUZZ_REQUIRE(std::string_view(got.data(), tab::escape_text(text, table, got.data())) == expected);
  for (const tab::NamedEscaper& fast : tab::fast_escapers()) {
    FUZZ_REQUIRE(std::string_view(got.data(), fast.escape(text, table, got.data())) == expected);
  }
  // The JSON escaper writes what the bytewise one writes.
  std::vector<char> json_want(tab::kJsonRoomPerByte * text.size() + tab::kJsonSlack);
  std::vector<char> json_got(json_want.size());
  const std::size_t json_length = tab::escape_json_bytewise(text, json_want.data());
  FUZZ_REQUIRE(std::string_view(json_got.data(), tab::escape_json(text, json_got.data())) ==
               std::string_view(json_want.data(), json_length));
  // The CSV quote doubling writes what the bytewise one writes and counts
  // the line ends the bytewise count finds.
  std::vector<char> csv_want(2 * text.size() + tab::kCsvSlack);
  std::vector<char> csv_got(csv_want.size());
  const std::size_t csv_length = tab::double_quotes_bytewise(text, csv_want.data());
  tab::LineEndCount line_ends;
  FUZZ_REQUIRE(
      std::string_view(csv_got.data(), tab::double_quotes(text, csv_got.data(), line_ends)) ==
      std::string_view(csv_want.data(), csv_length));
  FUZZ_REQUIRE(line_ends.ends == tab::line_ends_bytewise(text));
  check_piece_passes(text, delimiter);
  // The scan of the CSV form finds every stop the bytewise one finds, one
  // after the other.
  for (std::string_view rest = text; !rest.empty();) {
    const std::size_t at = tab::find_first_of_four(rest, delimiter, '"', '\r', '\n');
    FUZZ_REQUIRE(at == tab::find_first_of_four_bytewise(rest, delimiter, '"', '\r', '\n'));
    rest.remove_prefix(std::min(rest.size(), at + 1));
  }
}

// The records of the stream, walked by their lengths: whether the walk
// ended exactly at the end of the file (and not before the index table the
// header names, which would mean records were cut off) or at an INDEX
// record, and the number of live DATA records on the way.
struct Walk {
  bool complete = false;
  std::size_t live_data = 0;
};

Walk walk_records(std::string_view db) {
  Walk w;
  std::size_t at = tab::kDatabaseHeaderSize;
  while (at + tab::kRecordHeaderSize <= db.size()) {
    const tab::RecordHeader h = tab::decode_record_header(db.substr(at));
    if (h.type == tab::kTypeIndex) {
      w.complete = true;
      return w;
    }
    if (h.length < tab::kRecordHeaderSize) return w;
    if (h.type == tab::kTypeData && !h.deleted()) ++w.live_data;
    at += h.length;
  }
  const std::uint32_t index_at = tab::get_u32(db.data() + tab::kIndexOffsetOffset);
  w.complete = at == db.size() && (index_at == 0 || index_at < at);
  return w;
}

void check_complete(const tab::DumpOptions& options, std::string_view db, const Dump& d) {
  if (!d.error.empty()) return;
  FUZZ_REQUIRE(db.size() >= tab::kDatabaseHeaderSize);
  const Walk w = walk_records(db);
  FUZZ_REQUIRE(w.complete);
  std::size_t lines = 0;
  for (char c : d.text) lines += c == '\n';
  FUZZ_REQUIRE(lines == (options.header_line ? 1 : 0) + w.live_data);
}

void check_survey(const tab::DumpOptions& options, std::string_view db, const Dump& d) {
  tab::DatabaseSurvey survey;
  try {
    survey = tab::fuzz::survey(db);
  } catch (const tab::Error& e) {
    FUZZ_REQUIRE(e.what() == d.error && d.text.empty());
    return;
  }
  FUZZ_REQUIRE(d.error == survey.damage);
  if (survey.damage.empty()) {
    std::size_t lines = 0;
    for (char c : d.text) lines += c == '\n';
    FUZZ_REQUIRE(lines == (options.header_line ? 1 : 0) + survey.records.data);
  }
  tab::StringOutput table;
  tab::write_survey_table(
      survey, db.size(), options.raw_8bit ? tab::HighBytes::kRaw : tab::HighBytes::kEscaped, table);
  check_text(options, table.text());
  FUZZ_REQUIRE(table.text().ends_with(
      survey.damage.empty() ? "\n" : std::string(tab::dumper_message_text(survey.damage)) + "\n"));
  // ISO-8859-1 defines every byte, so every name converts.
  std::optional<tab::Charset> latin1 = tab::Charset::open(tab::kDefaultCharset);
  FUZZ_REQUIRE(latin1.has_value());
  tab::StringOutput json;
  tab::write_survey_json(survey, db.size(), *latin1, "", json);
  FUZZ_REQUIRE(json.text().starts_with("{\n") && json.text().ends_with("\n}\n"));
}

void check_messages(const Dump& d) {
  tab::fuzz::check_warning_lines(d.warnings);
  if (!d.error.empty()) tab::fuzz::check_message_line(d.error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  const std::string_view db(reinterpret_cast<const char*>(data) + 1, size - 1);

  tab::DumpOptions options;
  options.header_line = (choice & 0x01) == 0;
  options.note_fields = (choice & 0x02) == 0;
  options.raw_8bit = (choice & 0x04) != 0;
  options.warnings = (choice & 0x08) == 0;
  options.database = "fuzz.db";

  // Bits 0x30: the delimiter of the CSV's scan.
  constexpr char kDelimiters[] = {',', ';', '\t', '|'};
  check_escapers(db, options.raw_8bit, kDelimiters[(choice >> 4) & 3]);

  options.wrap = false;
  const Dump plain = dump(options, db);
  check_text(options, plain.text);
  check_complete(options, db, plain);
  check_messages(plain);
  check_survey(options, db, plain);
  const Dump again = dump(options, db);
  if (again.text != plain.text || again.warnings != plain.warnings || again.error != plain.error) {
    std::abort();
  }

  options.wrap = true;
  const Dump wrapped = dump(options, db);
  check_text(options, wrapped.text);
  if (wrapped.error != plain.error || wrapped.warnings != plain.warnings) std::abort();
  // Also when an error cut both dumps short at the same place.
  if (tab::fuzz::join_continuations(wrapped.text) != plain.text) std::abort();
  return 0;
}
