// Conversion between the 8-bit texts of a database, in a character set
// iconv knows, and UTF-8. Nothing is dropped or replaced: a byte the set
// does not define, a character the set cannot hold and input that is not
// valid UTF-8 are reported with their position.
#pragma once

#include <iconv.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tab {

// The character set of the database's texts when none is named. It maps
// every byte to one character and back.
constexpr std::string_view kDefaultCharset = "ISO-8859-1";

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

 private:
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
};

}  // namespace tab
