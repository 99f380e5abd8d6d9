#include "format/charset.h"

#include <cerrno>

namespace tab {

namespace {

bool all_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

struct Converted {
  bool ok;
  std::size_t position;  // of the failing input byte
  int error;             // EILSEQ or EINVAL when !ok
};

// Runs `cd` over all of `in`, appending to `out`, from the initial shift
// state and back to it at the end.
Converted convert(iconv_t cd, std::string_view in, std::string& out) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* src = const_cast<char*>(in.data());
  std::size_t src_left = in.size();
  const std::size_t start = out.size();
  std::size_t used = start;
  out.resize(start + 4 * in.size() + 16);
  bool flushing = false;
  for (;;) {
    char* dst = out.data() + used;
    std::size_t dst_left = out.size() - used;
    std::size_t r = flushing ? iconv(cd, nullptr, nullptr, &dst, &dst_left)
                             : iconv(cd, &src, &src_left, &dst, &dst_left);
    const int e = errno;
    used = static_cast<std::size_t>(dst - out.data());
    if (r != static_cast<std::size_t>(-1)) {
      if (flushing) break;
      flushing = true;
      continue;
    }
    if (e == E2BIG) {
      out.resize(2 * out.size());
      continue;
    }
    out.resize(used);
    return {false, in.size() - src_left, e};
  }
  out.resize(used);
  return {true, 0, 0};
}

// The length of the UTF-8 sequence that starts with `lead`, 0 for a byte
// that starts none.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::size_t valid_utf8_prefix(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    const std::size_t n = sequence_length(lead);
    if (n == 0 || n > text.size() - i) return i;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return i;
    }
    const auto second = static_cast<unsigned char>(text[i + 1]);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90)) {
      return i;
    }
    i += n;
  }
  return i;
}

char32_t utf8_code_point(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t n = sequence_length(lead);
  if (n <= 1) return lead;
  char32_t c = lead & (0x7F >> n);
  for (std::size_t k = 1; k < n && k < text.size(); ++k) {
    c = (c << 6) | (static_cast<unsigned char>(text[k]) & 0x3F);
  }
  return c;
}

std::string code_point_name(char32_t c) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (; c != 0 || hex.size() < 4; c >>= 4) hex.insert(hex.begin(), kDigits[c & 0xF]);
  return "U+" + hex;
}

std::string byte_name(unsigned char b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {'0', 'x', kDigits[b >> 4], kDigits[b & 0xF]};
}

Charset::Charset(std::string name, Handle decode, Handle encode)
    : name_(std::move(name)), decode_(std::move(decode)), encode_(std::move(encode)) {
  std::string ascii;
  for (int b = 1; b < 0x80; ++b) ascii.push_back(static_cast<char>(b));
  std::string out;
  ascii_compatible_ = convert(static_cast<iconv_t>(decode_.get()), ascii, out).ok && out == ascii;
  out.clear();
  ascii_compatible_ = ascii_compatible_ &&
                      convert(static_cast<iconv_t>(encode_.get()), ascii, out).ok && out == ascii;
}

std::optional<Charset> Charset::open(std::string_view name) {
  const std::string n(name);
  const auto invalid = reinterpret_cast<iconv_t>(-1);
  iconv_t decode = iconv_open("UTF-8", n.c_str());
  if (decode == invalid) return std::nullopt;
  Handle decode_handle(decode);
  iconv_t encode = iconv_open(n.c_str(), "UTF-8");
  if (encode == invalid) return std::nullopt;
  return Charset(n, std::move(decode_handle), Handle(encode));
}

std::optional<std::size_t> Charset::to_utf8(std::string_view text, std::string& out) {
  if (ascii_compatible_ && all_ascii(text)) {
    out.append(text);
    return std::nullopt;
  }
  Converted c = convert(static_cast<iconv_t>(decode_.get()), text, out);
  if (c.ok) return std::nullopt;
  return c.position;
}

std::optional<Charset::EncodeFailure> Charset::from_utf8(std::string_view utf8, std::string& out) {
  if (ascii_compatible_ && all_ascii(utf8)) {
    out.append(utf8);
    return std::nullopt;
  }
  const std::size_t valid = valid_utf8_prefix(utf8);
  Converted c = convert(static_cast<iconv_t>(encode_.get()), utf8.substr(0, valid), out);
  if (!c.ok) return EncodeFailure{false, c.position};
  if (valid < utf8.size()) return EncodeFailure{true, valid};
  return std::nullopt;
}

}  // namespace tab
