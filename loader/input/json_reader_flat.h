// The JSON reader's own parse of the objects it mostly reads, those a dump
// writes: an object whose members' values are strings, true, false or
// null. It checks all of JSON's rules for such an object but one, that
// the strings are UTF-8, which the reader checks as it converts them, and
// gives the members the JSON parser module would give, in the same form
// (json_module_api.h). The module parses every other text and tells what
// is wrong with an invalid one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "common/simd.h"
#include "loader/input/json_module_api.h"

namespace tab {

class FlatJsonObject {
 public:
  // The readable bytes that must follow the text given to parse (their
  // values do not matter).
  static constexpr std::size_t kReadPast = 32;
  static_assert(kReadPast <= TAB_JSON_PADDING);

  // Parses `text`, which kReadPast readable bytes follow, white space, an object of the shape above
  // and white space: true then, members() holding the object's members. False for any other text: a
  // member's value of another kind (a number, an array, an object), an escape of a surrogate,
  // anything else that is not valid JSON whatever its strings' bytes. A key or string without
  // escapes stays in `text`, one with escapes is unescaped into this object's memory: either is
  // valid as long as `text` is, up to the next parse. Where the module would find bytes that are
  // not UTF-8, they are left in the strings as they are.
  bool parse(std::string_view text);
  std::span<const tab_json_member> members() const { return members_; }

 private:
  // Parses the string whose opening quote is text[at]: true, `at` past its
  // closing quote and its unescaped bytes in value and length.
  bool string(std::string_view text, std::size_t& at, const char*& value, std::size_t& length);
  // The place of the first stop at `from` or after it, text.size() where
  // there is none.
  std::size_t next_stop(std::size_t from, std::size_t size) const;

  std::vector<tab_json_member> members_;
  std::vector<std::uint64_t> stops_;  // json_string_stops of the text parsed
  // The unescaped strings of the text parsed, never longer than it.
  std::unique_ptr<char[]> unescaped_;
  std::size_t unescaped_room_ = 0;
  std::size_t unescaped_length_ = 0;
};

// The bytes that stop a run of a JSON string's bytes that stand for
// themselves, as bit masks: bit k of out[j] is set where byte 64j + k of
// `bytes` is a quote, a backslash or a control character below 0x20; the
// bits past the end of the bytes are clear. Each finder writes
// (bytes.size() + 63) / 64 masks.
using JsonStopFinder = void (*)(std::string_view bytes, std::uint64_t* out);

// The fastest finder the build and the processor have.
void find_json_string_stops(std::string_view bytes, std::uint64_t* out);
// One byte at a time: the reference.
void find_json_string_stops_bytewise(std::string_view bytes, std::uint64_t* out);
#if TAB_SSE2
// Four SSE2 blocks for each mask.
void find_json_string_stops_sse2(std::string_view bytes, std::uint64_t* out);
#endif
#if TAB_AVX512
// A mask in one step, the last read under a mask, never past the bytes.
// Only where processor_runs_avx512().
void find_json_string_stops_avx512(std::string_view bytes, std::uint64_t* out);
#endif

// Every fast finder of this build that this processor runs, for the tests
// that hold each to the reference.
struct NamedJsonStopFinder {
  const char* name;
  JsonStopFinder find;
};
const std::vector<NamedJsonStopFinder>& fast_json_string_stop_finders();

}  // namespace tab
