// JSON Lines: one object per record and line, LF line ends. Keys are those
// of field_keys (format/field_name.h), in the order of the fields. Texts are strings, with control
// characters as \u00XX; flags and choices true or false; times "HH:MM", dates "YYYY-MM-DD"; no
// time, no date, no note and no value are null. There is no header line.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/byte_blocks.h"
#include "common/output.h"
#include "common/simd.h"
#include "dumper/utf8_values.h"
#include "dumper/value_writer.h"

namespace tab {

// Each writes the inside of the JSON string of `text` (no quotes) at `out`
// and returns its length. `out` must have room for
// kJsonRoomPerByte * text.size() + kJsonSlack bytes: the fast one is the
// block rewrite of common/byte_blocks.h, storing whole blocks past what it
// keeps. The bytewise one is its reference.
constexpr std::size_t kJsonRoomPerByte = 6;  // \u00XX
constexpr std::size_t kJsonSlack = kRewriteSlack;
std::size_t escape_json(std::string_view text, char* out);
std::size_t escape_json_bytewise(std::string_view text, char* out);

// The JSON pieces of the bytes of a set (make_utf8_pieces of
// utf8_values.h): its UTF-8 forms, the control bytes, the quote and the
// backslash escaped as escape_json escapes them.
std::unique_ptr<Utf8Pieces> make_json_pieces(const Charset::Utf8Forms* forms);

// Each writes the JSON pieces of the bytes of `text` at `out`: the inside
// of the JSON string of its UTF-8 form, in one pass. `out` must have room
// for kJsonRoomPerByte * text.size() + kPieceSlack bytes: the fast ones
// store whole blocks past what they keep. The bytewise one is their
// reference.
PieceRun escape_pieces(std::string_view text, const Utf8Pieces& pieces, char* out);
PieceRun escape_pieces_bytewise(std::string_view text, const Utf8Pieces& pieces, char* out);

#if TAB_AVX512
// 64 bytes at a time: a block without a byte to convert or escape is
// stored whole; in any other the pieces are made in lanes of 32 bits (of
// 64 where a control byte is among them) and packed with one compress
// each. Only where processor_runs_avx512(), and for pieces without
// four_byte_forms.
PieceRun escape_pieces_avx512(std::string_view text, const Utf8Pieces& pieces, char* out);
#endif

// Every fast pass of this build that this processor runs, for the tests
// that hold each to the bytewise one: SSE2 or the words (as the build
// targets), AVX-512 where the processor has it.
struct NamedJsonEscaper {
  const char* name;
  PieceRun (*escape)(std::string_view text, const Utf8Pieces& pieces, char* out);
};
const std::vector<NamedJsonEscaper>& fast_json_escapers();

// Appends `text` to `out` as a JSON string, quotes included.
void append_json_string(std::string& out, std::string_view text);

class JsonWriter : public ValueWriter {
 public:
  // `values`: of the database's texts.
  JsonWriter(Output& out, Utf8Values values) : out_(out), values_(std::move(values)) {}

  void start(const std::vector<FieldDef>& fields, const std::vector<std::string>& keys) override;
  void header_line() override {}
  void begin_record(std::uint16_t number) override {
    values_.begin_record(number, lines_ + 1);
    next_ = 0;
    out_.put('{');
  }
  void flag(bool set) override {
    put(set ? fields_[next_++].with_true : fields_[next_++].with_false);
  }
  void text(std::string_view text) override;
  void no_note() override { put(fields_[next_++].with_null); }
  void time(std::uint16_t minutes) override { plain_string(iso_time(minutes)); }
  void date(const std::array<std::uint8_t, 3>& stored) override { plain_string(iso_date(stored)); }
  void no_value() override { put(fields_[next_++].with_null); }
  void end_record() override {
    out_.write("}\n");
    ++lines_;
  }

 private:
  void put(const PaddedText& t) { out_.commit(t.copy_to(out_.room(t.padded_size()))); }
  void string(std::string_view text);
  // A time or date as a string, which needs no escapes; null for none.
  void plain_string(const IsoText& t) {
    const Field& f = fields_[next_++];
    if (t.empty()) return put(f.with_null);
    char* at = out_.room(f.key.padded_size() + 2 + IsoText::kSize);
    std::size_t used = f.key.copy_to(at);
    at[used++] = '"';
    std::memcpy(at + used, t.data(), IsoText::kSize);
    used += t.size();
    at[used++] = '"';
    out_.commit(used);
  }

  static constexpr std::size_t kChunk = 4096;  // text bytes escaped at once

  Output& out_;
  Utf8Values values_;
  std::unique_ptr<Utf8Pieces> pieces_;  // nullptr: texts go through convert
  // Per field: `"key":`, with a comma in front for all but the first.
  std::vector<std::string> members_;
  // Per field: the same key alone and with each constant value.
  struct Field {
    PaddedText key, with_true, with_false, with_null;
  };
  std::vector<Field> fields_;
  std::size_t next_ = 0;  // the field of the next value
  long lines_ = 0;        // written so far, for messages
};

}  // namespace tab
