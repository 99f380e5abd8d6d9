// JSON Lines: one object per record and line, LF line ends. Keys are those
// of field_keys (format/field_name.h), in the order of the fields. Texts are strings, with control
// characters as \u00XX; flags and choices true or false; times "HH:MM", dates "YYYY-MM-DD"; no
// time, no date, no note and no value are null. There is no header line.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/byte_blocks.h"
#include "common/output.h"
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
  void flag(bool set) override { member(set ? "true" : "false"); }
  void text(std::string_view text) override { string(values_.convert(next_, text)); }
  void no_note() override { member("null"); }
  void time(std::uint16_t minutes) override {
    if (minutes == kNoTime) return member("null");
    string(iso_time_text(minutes));
  }
  void date(const std::array<std::uint8_t, 3>& stored) override {
    const std::string d = iso_date_text(stored);
    if (d.empty()) return member("null");
    string(d);
  }
  void no_value() override { member("null"); }
  void end_record() override {
    out_.write("}\n");
    ++lines_;
  }

 private:
  // The key of the next field and a value in its JSON form.
  void member(std::string_view json) {
    out_.write(members_[next_++]);
    out_.write(json);
  }
  void string(std::string_view text);

  static constexpr std::size_t kChunk = 4096;  // text bytes escaped at once

  Output& out_;
  Utf8Values values_;
  // Per field: `"key":`, with a comma in front for all but the first.
  std::vector<std::string> members_;
  std::size_t next_ = 0;  // the field of the next value
  long lines_ = 0;        // written so far, for messages
};

}  // namespace tab
