#include "loader/input/json_value_bounds.h"

#include <algorithm>

#include "common/byte_scan.h"

namespace tab {

namespace {

// Bytes that end a value other than a string, object or array.
bool ends_other_value(char c) {
  return json_white_space(c) || c == ',' || c == ':' || c == '"' || c == '[' || c == ']' ||
         c == '{' || c == '}';
}

}  // namespace

std::size_t JsonValueEnd::take(std::string_view bytes) {
  if (ended_ || bytes.empty()) return 0;
  std::size_t i = 0;
  if (kind_ == Kind::kNone) {
    const char first = bytes[i++];
    if (first == '{' || first == '[') {
      kind_ = Kind::kNested;
      depth_ = 1;
    } else if (first == '"') {
      kind_ = Kind::kString;
      in_string_ = true;
    } else {
      kind_ = Kind::kOther;
    }
  }
  while (i < bytes.size()) {
    if (in_string_) {
      if (escaped_) {
        escaped_ = false;
        ++i;
        continue;
      }
      // The run of the string up to its next quote or backslash in one step.
      i += find_first_of_three(bytes.substr(i), '"', '\\', '\\');
      if (i == bytes.size()) break;
      if (bytes[i++] == '\\') {
        escaped_ = true;
        continue;
      }
      in_string_ = false;
      if (kind_ == Kind::kString) {
        ended_ = true;
        return i;
      }
      continue;
    }
    const char c = bytes[i];
    if (kind_ == Kind::kOther) {
      if (ends_other_value(c)) {
        ended_ = true;
        return i;
      }
    } else if (c == '"') {
      in_string_ = true;
    } else if (c == '{' || c == '[') {
      ++depth_;
    } else if ((c == '}' || c == ']') && --depth_ == 0) {
      ended_ = true;
      return i + 1;
    }
    ++i;
  }
  return bytes.size();
}

namespace {

// The first byte from text[i] on that is not white space, or the end;
// with i past the end too.
std::size_t skip_white_space(std::string_view text, std::size_t i) {
  while (i < text.size() && json_white_space(text[i])) ++i;
  return std::min(i, text.size());
}

// The length of the value that starts at text[i].
std::size_t value_length(std::string_view text, std::size_t i) {
  JsonValueEnd end;
  return end.take(text.substr(i));
}

}  // namespace

std::string_view member_value_text(std::string_view object, std::size_t member) {
  // After the opening brace: key, colon, value, and a comma before the
  // next member.
  std::size_t i = skip_white_space(object, skip_white_space(object, 0) + 1);
  for (std::size_t m = 0; i < object.size(); ++m) {
    const std::size_t colon = skip_white_space(object, i + value_length(object, i));
    const std::size_t value = skip_white_space(object, colon + 1);
    const std::size_t length = value_length(object, value);
    if (m == member) return object.substr(value, length);
    const std::size_t comma = skip_white_space(object, value + length);
    i = skip_white_space(object, comma + 1);
  }
  return {};
}

}  // namespace tab
