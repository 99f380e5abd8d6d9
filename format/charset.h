// Conversion between the 8-bit texts of a database, in a character set
// iconv knows, and UTF-8. Nothing is dropped or replaced: a byte the set
// does not define, a character the set cannot hold and input that is not
// valid UTF-8 are reported with their position.
#pragma once

#include <iconv.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tab {

// The character set of the database's texts when none is named. It maps
// every byte to one character and back.
constexpr std::string_view kDefaultCharset = "ISO-8859-1";

// The length of the run of bytes below 0x80 at the front of `text`: the
// block scan of common/byte_blocks.h, words below a block, bytes below a
// word. The bytewise one is its reference.
std::size_t ascii_run(std::string_view text);
std::size_t ascii_run_bytewise(std::string_view text);

// The length of the longest prefix of `text` that is valid UTF-8 (no
// overlong forms, no surrogates, nothing above U+10FFFF).
std::size_t valid_utf8_prefix(std::string_view text);

// The code point of the valid UTF-8 sequence at the front of `text`.
char32_t utf8_code_point(std::string_view text);

// "U+20AC": at least four upper-case hexadecimal digits.
std::string code_point_name(char32_t c);

// "0x81"
std::string byte_name(unsigned char b);

class Charset {
 public:
  // nullopt when iconv knows no such set.
  static std::optional<Charset> open(std::string_view name);

  const std::string& name() const { return name_; }

  // Appends the UTF-8 form of `text` to `out`. Returns the position of the
  // first byte the set does not define, and then `out` holds a part.
  std::optional<std::size_t> to_utf8(std::string_view text, std::string& out);

  struct EncodeFailure {
    bool invalid_utf8;  // else: a character the set cannot hold
    std::size_t position;
  };
  // Appends the set's form of the UTF-8 text `utf8` to `out`.
  std::optional<EncodeFailure> from_utf8(std::string_view utf8, std::string& out);

  // The same conversions by iconv alone, the reference for the table that
  // a set of one byte per character is converted by.
  std::optional<std::size_t> to_utf8_by_iconv(std::string_view text, std::string& out);
  std::optional<EncodeFailure> from_utf8_by_iconv(std::string_view utf8, std::string& out);

  // Whether the set converts by a table of its bytes (built at first use).
  bool converts_by_table();

 private:
  // For an ASCII-compatible set of one byte per character: the UTF-8 form
  // of every byte (length 0 where the set defines none), and the byte of
  // every character below U+0800 or in `others` that iconv encodes as that
  // byte. Characters without a byte here go to iconv, so the table never
  // gives what iconv would not.
  struct ByteTable {
    std::array<std::array<char, 4>, 256> utf8{};
    std::array<std::uint8_t, 256> utf8_length{};
    std::array<std::int16_t, 0x800> low_byte{};             // -1: none
    std::vector<std::pair<char32_t, std::uint8_t>> others;  // sorted
  };
  static std::unique_ptr<ByteTable> build_table(iconv_t decode, iconv_t encode);
  const ByteTable* table();

  struct Closer {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
  };
  using Handle = std::unique_ptr<void, Closer>;

  Charset(std::string name, Handle decode, Handle encode);

  std::string name_;
  Handle decode_;  // set -> UTF-8
  Handle encode_;  // UTF-8 -> set
  // The set writes the bytes 0x00 to 0x7F as UTF-8 does, so a text of such
  // bytes is its own conversion.
  bool ascii_compatible_ = false;
  bool table_tried_ = false;
  std::unique_ptr<ByteTable> table_;
};

}  // namespace tab
