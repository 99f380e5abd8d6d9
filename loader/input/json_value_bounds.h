// Where a JSON value ends, told without parsing it: the JSON reader finds
// the objects of an array and of a stream of pretty-printed objects with
// it, a piece of input at a time, and hands each object's text to simdjson,
// which checks it. And where a member's value lies in the text of an
// object simdjson has parsed, for the numbers whose text is kept as it is
// written (simdjson reads a number into its value: 3.10 becomes 3.1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tab {

// Follows the bytes of one JSON value, given in pieces, from its first
// byte on: a string ends at its closing quote, an object or array at the
// bracket that closes it (following the strings and the nesting inside
// it), any other value (a number, true, false, null) before the first
// byte that cannot belong to it (white space, a comma, a bracket, a
// colon, a quote). Nothing else is checked: a bracket may close one of the
// other kind, and any byte may stand in a number.
class JsonValueEnd {
 public:
  // Takes the next bytes of the value and returns how many of them belong
  // to it: all of them while it goes on, the count up to its end once it
  // ends (and 0 after that).
  std::size_t take(std::string_view bytes);

  bool ended() const { return ended_; }
  // An object or an array, which may go on over several lines.
  bool nested() const { return kind_ == Kind::kNested; }
  // Inside a string, which no line end may break.
  bool in_string() const { return in_string_; }

 private:
  enum class Kind : std::uint8_t { kNone, kNested, kString, kOther };

  Kind kind_ = Kind::kNone;
  bool in_string_ = false;
  bool escaped_ = false;  // after a backslash in a string
  bool ended_ = false;
  std::size_t depth_ = 0;  // the objects and arrays open
};

// JSON white space: space, tab, LF, CR.
constexpr bool json_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The text of the value of the member'th member (from 0) of `object`, the
// text of one JSON object, which simdjson has parsed: white space, then
// the object.
std::string_view member_value_text(std::string_view object, std::size_t member);

}  // namespace tab
