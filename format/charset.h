// Conversion between the 8-bit texts of a database, in a character set
// iconv knows, and UTF-8. Nothing is dropped, replaced or changed: a byte
// the set does not define, a character the set cannot hold, input that is
// not valid UTF-8 and a text whose conversion does not convert back to
// that text are reported with their position.
//
// A set is taken only where every byte 0x01 to 0x7F converts alone (from
// the initial shift state and back to it) to the same character, and the
// run of those characters converts back to the run of bytes: sets of two
// or four bytes a character, sets that keep a shift state (ISO-2022-JP's
// ESC sequences) and EBCDIC sets are refused when they are opened. So a
// text of bytes below 0x80 is its own conversion in every set taken.
//
// Whether a conversion converts back: a set of one byte per character
// whose byte table is a bijection (every byte it defines is one character
// that converts back to that byte) vouches for every text, as ISO-8859-1,
// CP1252 and CP850 do. Other sets (those iconv converts with a state, as
// CP1258, which composes a letter and a combining mark into one
// character, and those of more bytes a character) convert each text back
// and compare.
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
#include <variant>
#include <vector>

#include "common/simd.h"

namespace tab {

// The character set of the database's texts when none is named. It maps
// every byte to one character and back.
constexpr std::string_view kDefaultCharset = "ISO-8859-1";

// The length of the run of bytes below 0x80 at the front of `text`: the
// block scan of common/byte_blocks.h, words below a block, bytes below a
// word. The bytewise one is its reference.
std::size_t ascii_run(std::string_view text);
std::size_t ascii_run_bytewise(std::string_view text);

// What the run converters from UTF-8 convert by: the byte of every
// character below U+0800 (-1 for none); the same bytes of U+0080 to U+00FF
// (0 for none), for the blocks that convert all their two-byte sequences
// at once; and a byte of which two in a row stand for one, as the CSV
// form writes a quote inside quotes, or 0 for none.
struct Utf8RunTable {
  const std::int16_t* low_byte;
  const std::uint8_t* byte_80_to_ff;
  char doubled = 0;
};

// The conversion from UTF-8 by a Utf8RunTable, in the runs it takes in one
// pass: from `at` on, writes each byte 0x01 to 0x7F as itself (the
// doubled byte aside), each valid two-byte sequence whose character has a
// byte as that byte, and each doubled byte twice in a row as one; stops at
// any other byte (a zero byte, the lead of a longer sequence, a byte that
// begins no valid two-byte sequence, one whose character has no byte, the
// doubled byte alone), or at the end of `utf8`; returns where it stopped.
// `out` must have room for utf8.size() - at.in + kUtf8RunSlack bytes past
// at.out: the fast ones store whole blocks past what they keep.
struct Utf8RunPosition {
  std::size_t in = 0;
  std::size_t out = 0;
  bool operator==(const Utf8RunPosition&) const = default;
};
constexpr std::size_t kUtf8RunSlack = 64;
using Utf8RunConverter = Utf8RunPosition (*)(std::string_view utf8, const Utf8RunTable& table,
                                             char* out, Utf8RunPosition at);
// The fastest the build and the processor have: 16 bytes a step with
// SSE2 where the build targets it, bytes below a block one at a time; 64
// with AVX-512 where the processor has it, a block of ASCII, doubled bytes
// and sequences of U+0080 to U+00FF converted at once.
Utf8RunPosition convert_utf8_runs(std::string_view utf8, const Utf8RunTable& table, char* out,
                                  Utf8RunPosition at);
// One byte at a time: the reference.
Utf8RunPosition convert_utf8_runs_bytewise(std::string_view utf8, const Utf8RunTable& table,
                                           char* out, Utf8RunPosition at);
#if TAB_AVX512
// Only where processor_runs_avx512().
Utf8RunPosition convert_utf8_runs_avx512(std::string_view utf8, const Utf8RunTable& table,
                                         char* out, Utf8RunPosition at);
#endif
// Every fast converter of this build that this processor runs, for the
// tests that hold each to the reference.
struct NamedUtf8RunConverter {
  const char* name;
  Utf8RunConverter convert;
};
const std::vector<NamedUtf8RunConverter>& fast_utf8_run_converters();

// The length of the longest prefix of `text` that is valid UTF-8 (no
// overlong forms, no surrogates, nothing above U+10FFFF).
std::size_t valid_utf8_prefix(std::string_view text);

// The code point of the valid UTF-8 sequence at the front of `text`.
char32_t utf8_code_point(std::string_view text);

// "U+20AC": at least four upper-case hexadecimal digits.
std::string code_point_name(char32_t c);

// "0x81"
std::string byte_name(unsigned char b);

// Why a set cannot hold a database's texts.
enum class CharsetRefusal {
  kUnknown,                      // iconv knows no set of that name
  kNotOneBytePerAsciiCharacter,  // a byte 0x01 to 0x7F does not convert alone to
                                 // its ASCII character, or not back
};

// "unknown character set 'NAME'", "character set 'NAME' is not one byte
// per ASCII character"
std::string charset_refusal_text(CharsetRefusal refusal, std::string_view name);

// Why a conversion stopped.
struct ConversionFailure {
  enum class Reason {
    kNotInSet,     // to UTF-8: a byte the set does not define; from UTF-8: a
                   // character the set cannot hold; at `position`
    kInvalidUtf8,  // from UTF-8: the input is not valid UTF-8 from `position` on
    kNotRestored,  // converted, but input[position, position + length) does
                   // not convert back to itself
  };
  Reason reason;
  std::size_t position;    // in the input
  std::size_t length = 0;  // kNotRestored only

  bool operator==(const ConversionFailure&) const = default;
};

// What a part of a conversion's input is written as in a message.
enum class PartForm {
  kBytes,       // in the set: "byte 0x41", "bytes 0x41 0xCC"
  kCharacters,  // valid UTF-8: "character U+0340", "characters U+0041 U+0300"
};

class Charset {
 public:
  // The set `name`, or nullopt when it cannot hold a database's texts.
  static std::optional<Charset> open(std::string_view name);
  // Why open(name) gives no set; nullopt when it gives one.
  static std::optional<CharsetRefusal> refusal(std::string_view name);

  const std::string& name() const { return name_; }

  // Appends the UTF-8 form of `text` to `out`. After a failure `out` holds a
  // part, or for kNotRestored the whole conversion.
  std::optional<ConversionFailure> to_utf8(std::string_view text, std::string& out);

  // Appends the set's form of the UTF-8 text `utf8` to `out`. After a
  // failure `out` holds a part, or for kNotRestored the whole conversion.
  std::optional<ConversionFailure> from_utf8(std::string_view utf8, std::string& out);

  // What from_utf8 appends, for a text without a zero byte that the set's
  // byte table converts (a set of one byte per character, valid UTF-8,
  // every character one the table holds): true then. False, `out` holding
  // a part, for any other text, which from_utf8 tells apart. One pass over
  // the text, runs of ASCII copied in blocks: the loader's path for texts,
  // which refuses zero bytes. Where `doubled` is not 0, `utf8` holds each
  // `doubled` byte of the text twice in a row (a value of the CSV form
  // between its quotes), and one that is not is no such text.
  bool from_utf8_text(std::string_view utf8, std::string& out, char doubled = 0);

  // The same conversions by iconv alone, without the check that they
  // convert back: the reference for the table that a set of one byte per
  // character is converted by. They never fail with kNotRestored.
  std::optional<ConversionFailure> to_utf8_by_iconv(std::string_view text, std::string& out);
  std::optional<ConversionFailure> from_utf8_by_iconv(std::string_view utf8, std::string& out);

  // Whether the set converts by a table of its bytes (built at first use).
  bool converts_by_table();

  // The UTF-8 form of every byte, for a set whose table vouches for every
  // text it converts (see the top of this file): each defined byte is one
  // character and converts back to that byte, so to_utf8 of a text is the
  // forms of its bytes one after the other, and fails (kNotInSet) exactly
  // at its first byte of length 0. The forms of the bytes 0x80 to 0xFF are
  // of characters from U+0080 on. nullptr for any other set.
  struct Utf8Forms {
    std::array<std::array<char, 4>, 256> bytes{};
    std::array<std::uint8_t, 256> length{};  // 0: a byte the set does not define
  };
  const Utf8Forms* utf8_forms();

  // The end of a message about `part`, the input[position, position +
  // length) of a kNotRestored failure, `of` (if any) after the names:
  // "bytes 0x41 0xCC of its name do not convert back to themselves in
  // CP1258", "character U+0340 does not convert back to itself in CP1258".
  std::string not_restored_text(std::string_view part, PartForm form, std::string_view of) const;

 private:
  // For a set of one byte per character: the UTF-8 form of every byte
  // (length 0 where the set defines none), and the byte of every character
  // below U+0800 or in `others` that iconv encodes as that byte and that
  // byte converts back to. Characters without a byte here go to iconv, so
  // the table never gives what iconv would not.
  struct ByteTable {
    Utf8Forms utf8;
    std::array<std::int16_t, 0x800> low_byte{};             // -1: none
    std::array<std::uint8_t, 0x80> byte_80_to_ff{};         // low_byte[0x80 on], 0: none
    std::vector<std::pair<char32_t, std::uint8_t>> others;  // sorted
    // Every byte the set defines has its character's byte here: a text
    // converted by the table converts back to itself.
    bool bijective = true;
  };
  static std::unique_ptr<ByteTable> build_table(iconv_t decode, iconv_t encode);
  // The conversion of from_utf8 by the table `t` alone, appended to `out`;
  // false, `out` holding a part, at the first character the table does not
  // hold, input that is not UTF-8, or a zero byte where `zero_converts` is
  // false. `doubled` as from_utf8_text takes it.
  static bool from_utf8_by_table(const ByteTable& t, std::string_view utf8, std::string& out,
                                 bool zero_converts, char doubled);
  const ByteTable* table();

  // After `in` converted in full to `out` (by to_utf8 when `form` is
  // kBytes, else by from_utf8): nullopt when `out` converts back to `in`,
  // otherwise the shortest part found around the first difference that
  // alone converts and does not convert back.
  std::optional<ConversionFailure> check_restored(std::string_view in, std::string_view out,
                                                  PartForm form);
  // Whether `part` converts (as `form` says) and back to itself; nullopt
  // when it does not convert at all.
  std::optional<bool> restores(std::string_view part, PartForm form);

  struct Closer {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
  };
  using Handle = std::unique_ptr<void, Closer>;

  Charset(std::string name, Handle decode, Handle encode);
  static std::variant<Charset, CharsetRefusal> opened(std::string_view name);

  std::string name_;
  Handle decode_;  // set -> UTF-8
  Handle encode_;  // UTF-8 -> set
  bool table_tried_ = false;
  std::unique_ptr<ByteTable> table_;
};

}  // namespace tab
