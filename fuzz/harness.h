// Pieces the fuzz targets share: a scratch directory for the loader's
// files, a load and a check run through the functions tabfill runs them
// by (prepare_load, then the lines and the finishing; the input handed
// over in memory, the swap left to the end-to-end tests), a dump into
// memory, and a check of the structure of a file the loader wrote.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/byte_source.h"
#include "common/message_line.h"
#include "common/output.h"
#include "dumper/database_survey.h"
#include "dumper/record_stream.h"
#include "dumper/spill_run.h"
#include "format/bytes.h"
#include "format/error.h"
#include "format/layout.h"
#include "loader/input/line_reader.h"
#include "loader/newfile/database_writer.h"
#include "loader/newfile/discarding_writer.h"
#include "loader/run/check_run.h"
#include "loader/run/loader_run.h"
#include "loader/run/messages.h"
#include "loader/run/prepared_load.h"
#include "testsupport/db_builder.h"
#include "testsupport/memory_io.h"

namespace tab::fuzz {

// One directory per fuzzing process, in memory where the machine has
// /dev/shm, removed when the process ends normally.
inline const std::string& scratch_dir() {
  static const std::string dir = [] {
    std::string base = ::access("/dev/shm", W_OK) == 0
                           ? std::string("/dev/shm")
                           : std::filesystem::temp_directory_path().string();
    std::string tmpl = base + "/tabfuzz.XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    static std::string to_remove;
    to_remove = tmpl;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(to_remove, ec);
    });
    return tmpl;
  }();
  return dir;
}

// Aborts, so that the fuzzer keeps the input, when a property fails; the
// property and its place go to standard error first.
[[noreturn]] inline void property_failed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
  std::abort();
}
#define FUZZ_REQUIRE(cond) \
  ((cond) ? (void)0 : ::tab::fuzz::property_failed(#cond, __FILE__, __LINE__))

// A message as the programs print it is one line of printable text,
// whatever bytes its names and values hold.
inline void check_message_line(std::string_view message) {
  char* printed = nullptr;
  std::size_t size = 0;
  std::FILE* f = ::open_memstream(&printed, &size);
  FUZZ_REQUIRE(f != nullptr);
  print_message_line(f, message);
  std::fclose(f);
  const std::string line(printed, size);
  std::free(printed);
  FUZZ_REQUIRE(!line.empty() && line.back() == '\n');
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    FUZZ_REQUIRE(line[i] >= 0x20 && line[i] < 0x7F);
  }
}

// Warnings written to a warning output: whole lines of printable text.
inline void check_warning_lines(std::string_view warnings) {
  FUZZ_REQUIRE(warnings.empty() || warnings.back() == '\n');
  for (char c : warnings) FUZZ_REQUIRE(c == '\n' || (c >= 0x20 && c < 0x7F));
}

struct Dumped {
  std::string text;
  std::string error;  // empty after a complete dump
};

// The dump as `o` asks for it (the native text by default), without
// warnings.
inline Dumped dump(std::string_view db, DumpOptions o = {}) {
  o.warnings = false;
  MemoryFile file(db);
  StringOutput out, warn;
  Dumped d;
  try {
    dump_database(o, file, out, warn);
  } catch (const Error& e) {
    d.error = e.what();
    FUZZ_REQUIRE(!d.error.empty());
  }
  d.text = out.text();
  return d;
}

// The survey of `tabspill --info` over database bytes in memory.
inline DatabaseSurvey survey(std::string_view db) {
  MemoryFile file(db);
  return survey_database(file);
}

struct Loaded {
  std::string db;     // the new file after a complete load
  std::string error;  // the fatal message, empty after a complete load
  std::uint32_t data_records = 0;
  std::vector<std::string> warnings;  // of the names of the input
};

inline LoaderOptions loader_options(const std::string& db_path, bool append,
                                    InputForm form = InputForm::kText,
                                    const std::string& charset = "",
                                    UnknownNames unknown = UnknownNames::kRefuse,
                                    std::optional<char> delimiter = std::nullopt) {
  LoaderOptions o;
  o.database = db_path;
  o.append = append;
  o.form = form;
  o.charset = charset;
  o.unknown_names = unknown;
  o.delimiter = delimiter;
  return o;
}

// The steps of a load before its lines, as tabfill takes them, with
// `text` handed over as the input.
template <class Sink>
PreparedLoad<Sink> prepare(const LoaderOptions& options, std::string_view text) {
  return prepare_load<Sink>(options, std::make_unique<StringSource>(std::string(text)));
}

// Keeps the fatal message of a load in `result`: one line of printable
// text that begins with `prefix`.
inline void take_error(const Error& e, Loaded& result, const char* prefix) {
  result.error = e.what();
  FUZZ_REQUIRE(result.error.rfind(prefix, 0) == 0);
  check_message_line(result.error);
}

// The copy pass and the finishing of the new file, with no input read.
inline Loaded copy_and_finish(const std::string& db_path, bool append) {
  Loaded result;
  try {
    PreparedLoad<DatabaseWriter> load =
        prepare<DatabaseWriter>(loader_options(db_path, append), "");
    at_line(0, [&] { load.sink.finish(load.copied.categories.record_body()); });
    // Read while the load holds it: the writer removes it when it goes.
    result.db = testsupport::read_file(load.names.new_name);
  } catch (const Error& e) {
    take_error(e, result, "tabfill(0): ");
  }
  return result;
}

// Loads `text` into the database at `db_path` and returns the new file.
// The database itself is only read.
inline Loaded load(const std::string& db_path, std::string_view text, bool append,
                   InputForm form = InputForm::kText, const std::string& charset = "",
                   UnknownNames unknown = UnknownNames::kRefuse,
                   std::optional<char> delimiter = std::nullopt) {
  Loaded result;
  try {
    PreparedLoad<DatabaseWriter> load = prepare<DatabaseWriter>(
        loader_options(db_path, append, form, charset, unknown, delimiter), text);
    const std::uint32_t copied_data = load.copied.next.data;
    LoadedLines lines = load_lines(load);
    result.data_records = lines.next.data - copied_data;
    result.warnings = std::move(lines.warnings);
    result.db = testsupport::read_file(load.names.new_name);
  } catch (const Error& e) {
    // Every loader message carries the program name and the line counter.
    take_error(e, result, "tabfill(");
  }
  return result;
}

struct Checked {
  bool passed = false;
  std::size_t records = 0;
  std::string first_message;  // of a check that did not pass, as printed
};

// Checks `text` against the database at `db_path` as tabfill --check does:
// the load's steps and line code against a writer that discards.
inline Checked check(const std::string& db_path, std::string_view text, bool append,
                     UnknownNames unknown = UnknownNames::kRefuse) {
  StringOutput messages;
  CheckTally tally(messages);
  Checked result;
  std::string fatal;
  try {
    PreparedLoad<DiscardingWriter> load = prepare<DiscardingWriter>(
        loader_options(db_path, append, InputForm::kText, "", unknown), text);
    check_input(load, tally);
  } catch (const Error& e) {
    fatal = e.what();
  }
  const std::string& text_out = messages.text();
  result.passed = fatal.empty() && tally.refused() == 0;
  result.records = tally.records();
  result.first_message =
      text_out.empty() ? printable_text(fatal) : text_out.substr(0, text_out.find('\n'));
  return result;
}

// Checks a file the loader wrote: the records lie back to back up to the
// INDEX record, the index table and the type first table follow it and end
// the file, the header points at them, and every index entry names a record
// of its type, number and length.
inline void check_written_database(std::string_view db, std::string_view old_header) {
  FUZZ_REQUIRE(db.size() >= kDatabaseHeaderSize);
  const DatabaseHeader h = DatabaseHeader::from(db);
  const DatabaseHeader old = DatabaseHeader::from(old_header);
  for (std::size_t i = 0; i < kDatabaseHeaderSize; ++i) {
    if (i == kFlagsOffset || (i >= kIndexCountOffset && i < kIndexOffsetOffset + 4)) continue;
    FUZZ_REQUIRE(h.bytes[i] == old.bytes[i]);
  }
  FUZZ_REQUIRE(h.flags() == (old.flags() | kIndexWrittenFlag));

  const std::uint32_t index_at = h.index_offset();
  const std::size_t entries = h.index_count();
  FUZZ_REQUIRE(index_at >= kDatabaseHeaderSize);
  FUZZ_REQUIRE(std::size_t{index_at} + kRecordHeaderSize + kIndexEntrySize * entries +
                   kTypeFirstTableSize ==
               db.size());
  const RecordHeader ih = decode_record_header(db.substr(index_at));
  FUZZ_REQUIRE(ih.type == kTypeIndex && ih.status == kWrittenStatus && ih.number == 0);
  FUZZ_REQUIRE(ih.length == kIndexEntrySize * entries + kRecordHeaderSize);

  // The stream from the first record reaches the INDEX record exactly.
  std::size_t at = kDatabaseHeaderSize;
  while (at < index_at) {
    FUZZ_REQUIRE(at + kRecordHeaderSize <= index_at);
    const RecordHeader r = decode_record_header(db.substr(at));
    FUZZ_REQUIRE(r.type < kTypeIndex && r.length >= kRecordHeaderSize);
    at += r.length;
  }
  FUZZ_REQUIRE(at == index_at);

  // Entries by type, then number; the type first table counts them.
  std::string_view table = db.substr(index_at + kRecordHeaderSize, kIndexEntrySize * entries);
  std::string_view first = db.substr(db.size() - kTypeFirstTableSize);
  const RecordHeader own = h.own_record();
  std::size_t e = 0;
  for (std::size_t type = 0; type < kRecordTypeCount; ++type) {
    FUZZ_REQUIRE(get_u16(first.data() + 2 * type) == e);
    std::size_t end =
        type + 1 < kRecordTypeCount ? get_u16(first.data() + 2 * (type + 1)) : entries;
    FUZZ_REQUIRE(end >= e && end <= entries);
    for (std::size_t number = 0; e < end; ++e, ++number) {
      const char* entry = table.data() + kIndexEntrySize * e;
      const std::uint16_t length = get_u16(entry);
      const std::uint32_t offset = get_u24(entry + 5);
      FUZZ_REQUIRE(static_cast<std::uint8_t>(entry[2]) == 0xFF &&
                   static_cast<std::uint8_t>(entry[3]) == 0xFF);
      if (offset == 0) {
        FUZZ_REQUIRE(length == 0 && static_cast<std::uint8_t>(entry[4]) == kEntryMissing);
        continue;
      }
      FUZZ_REQUIRE(static_cast<std::uint8_t>(entry[4]) == kEntryPresent);
      if (offset == kHeaderRecordOffset) {
        FUZZ_REQUIRE(own.type == type && own.number == number && own.length == length);
        continue;
      }
      FUZZ_REQUIRE(offset >= kDatabaseHeaderSize && offset + kRecordHeaderSize <= index_at);
      const RecordHeader r = decode_record_header(db.substr(offset));
      FUZZ_REQUIRE(r.type == type && r.number == number && r.length == length);
    }
  }
}

}  // namespace tab::fuzz
