// What the UTF-8 forms (CSV, JSON Lines) share: field names without their
// '&' marks, texts converted from the database's character set, and times
// and dates in ISO 8601.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format/charset.h"
#include "format/field.h"

namespace tab {

// A time or a date in ISO 8601, held in place, so that a value costs no
// allocation.
class IsoText {
 public:
  static constexpr std::size_t kSize = 16;
  std::string_view view() const { return {bytes_.data(), length_}; }
  // The text and the bytes after it, kSize in all, for one fixed-size copy.
  const char* data() const { return bytes_.data(); }
  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  // Appends v in decimal with at least two digits.
  void append_two_digits(unsigned v);
  void append(char c) { bytes_[length_++] = c; }

 private:
  std::array<char, kSize> bytes_{};  // the longest: 2155-256-256
  std::size_t length_ = 0;
};

// "HH:MM", or "" for kNoTime. Hours past 99 take more digits.
IsoText iso_time(std::uint16_t minutes);
// "YYYY-MM-DD" of the bytes + 1900, + 1, + 1, or "" for no date.
IsoText iso_date(const std::array<std::uint8_t, 3>& stored);
inline std::string iso_time_text(std::uint16_t minutes) {
  return std::string(iso_time(minutes).view());
}
inline std::string iso_date_text(const std::array<std::uint8_t, 3>& stored) {
  return std::string(iso_date(stored).view());
}

// What of `text`, in `charset`, failed to convert to UTF-8, `of` (if any)
// after the bytes named: "byte 0x81 of its name is not a character of
// CP1252", "bytes 0x41 0xCC do not convert back to themselves in CP1258".
std::string utf8_failure_text(const Charset& charset, const ConversionFailure& f,
                              std::string_view text, std::string_view of);

// The piece of every byte of a text in one of the UTF-8 forms, for a set
// of Charset::utf8_forms(): the byte's UTF-8 form, escaped as the form
// escapes its bytes, in eight bytes so that each is one fixed-size copy.
// The writers convert and escape a text in one pass with it.
struct Utf8Pieces {
  std::array<std::array<char, 8>, 256> bytes{};
  std::array<std::uint8_t, 256> length{};  // 0: a byte the set does not define
  // The forms of the bytes 0x80 to 0xFF by place, for the AVX-512 passes:
  // high[k][b - 0x80] is byte k of the form of b, 0 past its end (and for
  // a byte the set does not define, whose byte 0 is thus 0).
  alignas(64) std::array<std::array<char, 128>, 3> high{};
  // Whether a form is three bytes long, which the AVX-512 passes make in
  // wider lanes, or four bytes long, which they leave to the others.
  bool three_byte_forms = false;
  bool four_byte_forms = false;
};

// The room past its pieces that a pass of the pieces stores into: the
// AVX-512 passes store 64 bytes whole, the last ones too.
constexpr std::size_t kPieceSlack = 64;

// What a pass of the pieces over a text wrote. When `undefined`, the text
// holds a byte the set does not define and what was written is of no use.
struct PieceRun {
  std::size_t written = 0;
  bool undefined = false;
};

// The pieces of `forms` (nullptr: none) in a form whose escape(b, piece)
// writes the piece of the byte b below 0x80 and returns its length; the
// bytes 0x80 to 0xFF are their UTF-8 forms, which the forms escape in no
// way. nullptr where a form of a byte 0x80 to 0xFF holds a byte below 0x80
// (then only a conversion of the whole text is exact).
template <typename Escape>
std::unique_ptr<Utf8Pieces> make_utf8_pieces(const Charset::Utf8Forms* forms, Escape escape) {
  if (forms == nullptr) return nullptr;
  auto p = std::make_unique<Utf8Pieces>();
  for (int b = 0; b < 0x80; ++b) p->length[b] = static_cast<std::uint8_t>(escape(b, p->bytes[b]));
  for (int b = 0x80; b < 0x100; ++b) {
    for (std::size_t k = 0; k < forms->length[b]; ++k) {
      if (static_cast<unsigned char>(forms->bytes[b][k]) < 0x80) return nullptr;
      p->bytes[b][k] = forms->bytes[b][k];
      if (k < p->high.size()) p->high[k][b - 0x80] = forms->bytes[b][k];
    }
    p->length[b] = forms->length[b];
    p->three_byte_forms |= forms->length[b] == 3;
    p->four_byte_forms |= forms->length[b] > p->high.size();
  }
  return p;
}

// A piece of the output that a dump writes again and again (a JSON key with
// its value, say), in copies of kStep bytes: its bytes are followed by
// zeros to a multiple of kStep, so that a copy needs room for padded_size().
class PaddedText {
 public:
  static constexpr std::size_t kStep = 16;
  explicit PaddedText(std::string_view text)
      : bytes_((text.size() / kStep + 1) * kStep, '\0'), size_(text.size()) {
    std::copy(text.begin(), text.end(), bytes_.begin());
  }
  std::size_t size() const { return size_; }
  std::size_t padded_size() const { return bytes_.size(); }
  // Copies the text and its padding to `at`; returns the text's length.
  std::size_t copy_to(char* at) const {
    for (std::size_t k = 0; k < bytes_.size(); k += kStep) {
      std::memcpy(at + k, bytes_.data() + k, kStep);
    }
    return size_;
  }

 private:
  std::vector<char> bytes_;
  std::size_t size_;
};

class Utf8Values {
 public:
  // `charset`: the set of the texts of the database named `database`
  // (ByteFile::name), which the messages name.
  Utf8Values(Charset charset, std::string_view database)
      : charset_(std::move(charset)), database_(database) {}

  // Converts the names of the fields. Throws tab::Error
  // "tabspill: field <n>: byte 0x.. of its name is not a character of
  // <set>: <database>" or, for a name that does not convert back to
  // itself, "tabspill: field <n>: bytes 0x.. 0x.. of its name do not convert
  // back to themselves in <set>: <database>".
  void start(const std::vector<FieldDef>& fields);
  // The name of fields[i] without its '&' marks, for messages.
  const std::string& name(std::size_t i) const { return names_[i]; }
  // The column_name() of fields[i] (format/field_name.h), for a header line.
  const std::string& column_name(std::size_t i) const { return column_names_[i]; }
  // A text made of bytes of the name of fields[i] (its key) in UTF-8, with
  // the message of start() for a byte the set does not define.
  std::string name_text(std::size_t i, std::string_view bytes);

  // `number`: the DATA record's number; `line`: the line of the dump its
  // values begin on (1 for the first line).
  void begin_record(std::uint16_t number, long line) {
    record_ = number;
    line_ = line;
  }
  // The text of fields[i] in UTF-8, valid until the next call. Throws
  // tab::Error "tabspill: record <n>, field '<name>': byte 0x.. is not a
  // character of <set>: <database> (line <line> of the dump)", or "...:
  // bytes 0x.. 0x.. do not convert back to themselves in <set>: <database>
  // (line <line> of the dump)".
  std::string_view convert(std::size_t i, std::string_view text);
  // The UTF-8 forms of the set's bytes where to_utf8 is their run
  // (Charset::utf8_forms), else nullptr.
  const Charset::Utf8Forms* utf8_forms() { return charset_.utf8_forms(); }

 private:
  // Throws the message of a text of fields[i] that failed to convert; apart
  // from convert, whose every call is a value of the dump.
  [[noreturn]] void refuse_text(std::size_t i, std::string_view text,
                                const ConversionFailure& f) const;

  Charset charset_;
  std::string database_;
  std::vector<std::string> names_;
  std::vector<std::string> column_names_;
  std::uint16_t record_ = 0;
  long line_ = 0;
  std::string converted_;
};

}  // namespace tab
