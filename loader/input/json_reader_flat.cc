#include "loader/input/json_reader_flat.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "common/byte_blocks.h"
#include "format/value_text.h"
#include "loader/input/json_value_bounds.h"

namespace tab {

namespace {

// The code point of the four hexadecimal digits at the front of `digits`,
// -1 where they are not four such digits.
long hex_code_point(std::string_view digits) {
  if (digits.size() < 4) return -1;
  const auto digit = [&](std::size_t k) {
    return static_cast<long>(kHexDigitValues[static_cast<unsigned char>(digits[k])]);
  };
  const long d0 = digit(0), d1 = digit(1), d2 = digit(2), d3 = digit(3);
  if ((d0 | d1 | d2 | d3) < 0) return -1;
  return d0 << 12 | d1 << 8 | d2 << 4 | d3;
}

// Writes the UTF-8 form of `cp`, below U+10000 and no surrogate, at `out`;
// returns its length.
std::size_t put_utf8(long cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | cp >> 6);
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | cp >> 12);
  out[1] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
  out[2] = static_cast<char>(0x80 | (cp & 0x3F));
  return 3;
}

// The byte a backslash and each byte stand for, 0 for no such escape (\u
// aside).
constexpr std::array<char, 256> kEscapedBytes = [] {
  std::array<char, 256> bytes{};
  for (char c : {'"', '\\', '/'}) bytes[static_cast<unsigned char>(c)] = c;
  bytes['b'] = '\b';
  bytes['f'] = '\f';
  bytes['n'] = '\n';
  bytes['r'] = '\r';
  bytes['t'] = '\t';
  return bytes;
}();

std::size_t skip_white_space(std::string_view text, std::size_t at) {
  while (at < text.size() && json_white_space(text[at])) ++at;
  return at;
}

// Copies bytes[0, n) to `out` 32 bytes at a time: the copies of the runs
// between escapes are short, and a call to memcpy for each costs more than
// the copy. Reads and writes up to kCopySlack bytes past the n.
constexpr std::size_t kCopySlack = 31;
static_assert(kCopySlack <= FlatJsonObject::kReadPast);
void copy_run(char* out, const char* bytes, std::size_t n) {
  for (std::size_t k = 0; k < n; k += 32) std::memcpy(out + k, bytes + k, 32);
}

bool string_stop(char c) {
  return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
}

}  // namespace

void find_json_string_stops_bytewise(std::string_view bytes, std::uint64_t* out) {
  for (std::size_t j = 0; j < bytes.size(); j += 64) {
    std::uint64_t mask = 0;
    for (std::size_t k = 0; k < 64 && j + k < bytes.size(); ++k) {
      if (string_stop(bytes[j + k])) mask |= std::uint64_t{1} << k;
    }
    *out++ = mask;
  }
}

#if TAB_SSE2
void find_json_string_stops_sse2(std::string_view bytes, std::uint64_t* out) {
  const auto stops = [](const Sse2Block& x) {
    return (x.equal('"') | x.equal('\\')) | x.below(0x20);
  };
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  for (; n - i >= 64; i += 64) {
    std::uint64_t mask = 0;
    for (std::size_t k = 0; k < 64; k += 16) {
      mask |= std::uint64_t{Sse2Block::mask(stops(Sse2Block::load(p + i + k)))} << k;
    }
    *out++ = mask;
  }
  if (i < n) find_json_string_stops_bytewise(bytes.substr(i), out);
}
#endif

void find_json_string_stops(std::string_view bytes, std::uint64_t* out) {
#if TAB_AVX512
  if (processor_runs_avx512()) return find_json_string_stops_avx512(bytes, out);
#endif
#if TAB_SSE2
  find_json_string_stops_sse2(bytes, out);
#else
  find_json_string_stops_bytewise(bytes, out);
#endif
}

const std::vector<NamedJsonStopFinder>& fast_json_string_stop_finders() {
  static const std::vector<NamedJsonStopFinder> finders = [] {
    std::vector<NamedJsonStopFinder> all;
#if TAB_SSE2
    all.push_back({"sse2", find_json_string_stops_sse2});
#endif
#if TAB_AVX512
    if (processor_runs_avx512()) all.push_back({"avx512", find_json_string_stops_avx512});
#endif
    return all;
  }();
  return finders;
}

std::size_t FlatJsonObject::next_stop(std::size_t from, std::size_t size) const {
  if (from >= size) return size;
  std::size_t word = from / 64;
  std::uint64_t bits = stops_[word] & (~std::uint64_t{0} << from % 64);
  while (bits == 0) {
    if (++word == stops_.size()) return size;
    bits = stops_[word];
  }
  return word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
}

bool FlatJsonObject::string(std::string_view text, std::size_t& at, const char*& value,
                            std::size_t& length) {
  const std::size_t start = at + 1;
  std::size_t i = next_stop(start, text.size());
  // Most strings have no escape: they are the text's bytes.
  if (i < text.size() && text[i] == '"') {
    value = text.data() + start;
    length = i - start;
    at = i + 1;
    return true;
  }
  char* out = unescaped_.get() + unescaped_length_;
  std::size_t written = i - start;
  copy_run(out, text.data() + start, written);
  for (;;) {
    if (i == text.size()) return false;
    if (text[i] == '"') break;
    // A control character, or a backslash that ends the text.
    if (text[i] != '\\' || i + 1 == text.size()) return false;
    if (text[i + 1] == 'u') {
      const long cp = hex_code_point(text.substr(i + 2));
      // Surrogates, paired or not, are the module's to read.
      if (cp < 0 || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
      written += put_utf8(cp, out + written);
      i += 6;
    } else {
      const char b = kEscapedBytes[static_cast<unsigned char>(text[i + 1])];
      if (b == 0) return false;
      out[written++] = b;
      i += 2;
    }
    const std::size_t stop = next_stop(i, text.size());
    copy_run(out + written, text.data() + i, stop - i);
    written += stop - i;
    i = stop;
  }
  at = i + 1;
  value = out;
  length = written;
  unescaped_length_ += written;
  return true;
}

bool FlatJsonObject::parse(std::string_view text) {
  members_.clear();
  // An escape is never shorter than what it stands for; the copies of
  // copy_run write past what they copy.
  if (unescaped_room_ < text.size() + kCopySlack) {
    unescaped_room_ = std::max(text.size() + kCopySlack, 2 * unescaped_room_);
    unescaped_ = std::make_unique_for_overwrite<char[]>(unescaped_room_);
  }
  unescaped_length_ = 0;
  stops_.resize((text.size() + 63) / 64);
  find_json_string_stops(text, stops_.data());
  std::size_t at = skip_white_space(text, 0);
  if (at == text.size() || text[at] != '{') return false;
  at = skip_white_space(text, at + 1);
  if (at < text.size() && text[at] == '}') return skip_white_space(text, at + 1) == text.size();
  for (;;) {
    tab_json_member m{nullptr, 0, nullptr, 0, TAB_JSON_NULL};
    if (at == text.size() || text[at] != '"' || !string(text, at, m.key, m.key_length)) {
      return false;
    }
    at = skip_white_space(text, at);
    if (at == text.size() || text[at] != ':') return false;
    at = skip_white_space(text, at + 1);
    const std::string_view rest = text.substr(at);
    if (rest.starts_with('"')) {
      if (!string(text, at, m.value, m.value_length)) return false;
      m.kind = TAB_JSON_STRING;
    } else if (rest.starts_with("true")) {
      m.kind = TAB_JSON_TRUE;
      at += 4;
    } else if (rest.starts_with("false")) {
      m.kind = TAB_JSON_FALSE;
      at += 5;
    } else if (rest.starts_with("null")) {
      at += 4;
    } else {
      return false;
    }
    members_.push_back(m);
    at = skip_white_space(text, at);
    if (at == text.size()) return false;
    if (text[at] == '}') return skip_white_space(text, at + 1) == text.size();
    if (text[at] != ',') return false;
    at = skip_white_space(text, at + 1);
  }
}

}  // namespace tab
