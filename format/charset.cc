#include "format/charset.h"

#include <algorithm>
#include <cerrno>

#include "common/byte_blocks.h"

namespace tab {

namespace {

bool all_ascii(std::string_view text) {
  return ascii_run(text) == text.size();
}

struct Converted {
  bool ok;
  std::size_t position;  // of the failing input byte
  int error;             // EILSEQ or EINVAL when !ok
};

// Runs `cd` over all of `in`, appending to `out`, from the initial shift
// state and back to it at the end. Every conversion by `cd` goes through
// here, so it starts in that state: a failure sets it back, a success ends
// in it.
Converted convert(iconv_t cd, std::string_view in, std::string& out) {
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
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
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

std::size_t ascii_run_bytewise(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i;
}

std::size_t ascii_run(std::string_view text) {
  const auto high = [](const auto& x) { return x.high(); };
  return first_stop<FastBlock>(text, high, [&](std::string_view rest) {
    return first_stop<WordBlock>(rest, high,
                                 [](std::string_view tail) { return ascii_run_bytewise(tail); });
  });
}

std::size_t valid_utf8_prefix(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      i += ascii_run(text.substr(i));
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

std::string charset_refusal_text(CharsetRefusal refusal, std::string_view name) {
  std::string text =
      refusal == CharsetRefusal::kUnknown ? "unknown character set '" : "character set '";
  text.append(name);
  text += '\'';
  if (refusal == CharsetRefusal::kNotOneBytePerAsciiCharacter) {
    text += " is not one byte per ASCII character";
  }
  return text;
}

namespace {

// The bytes 0x01 to 0x7F.
std::string ascii_bytes() {
  std::string ascii;
  for (int b = 1; b < 0x80; ++b) ascii.push_back(static_cast<char>(b));
  return ascii;
}

// Whether `cd` converts `text` to itself.
bool converts_to_itself(iconv_t cd, std::string_view text) {
  std::string out;
  return convert(cd, text, out).ok && out == text;
}

// Whether `decode` converts every byte 0x01 to 0x7F alone, and the run of
// them all, to the same character, and `encode` converts that run back.
// One at a time, from the initial shift state and back to it: a byte
// that shifts, begins a sequence or is another character fails.
bool converts_ascii_to_itself(iconv_t decode, iconv_t encode) {
  const std::string ascii = ascii_bytes();
  for (std::size_t i = 0; i < ascii.size(); ++i) {
    if (!converts_to_itself(decode, std::string_view(ascii).substr(i, 1))) return false;
  }
  return converts_to_itself(decode, ascii) && converts_to_itself(encode, ascii);
}

bool continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The parts a message names: every byte of a text in the set (where its
// characters begin is not known), every character of UTF-8.
std::size_t unit_start(std::string_view in, std::size_t i, PartForm form) {
  if (form == PartForm::kCharacters) {
    while (i > 0 && continuation(in[i])) --i;
  }
  return i;
}

std::size_t next_unit(std::string_view in, std::size_t i, PartForm form) {
  ++i;
  if (form == PartForm::kCharacters) {
    while (i < in.size() && continuation(in[i])) ++i;
  }
  return i;
}

}  // namespace

Charset::Charset(std::string name, Handle decode, Handle encode)
    : name_(std::move(name)), decode_(std::move(decode)), encode_(std::move(encode)) {}

std::variant<Charset, CharsetRefusal> Charset::opened(std::string_view name) {
  const std::string n(name);
  const auto invalid = reinterpret_cast<iconv_t>(-1);
  iconv_t decode = iconv_open("UTF-8", n.c_str());
  if (decode == invalid) return CharsetRefusal::kUnknown;
  Handle decode_handle(decode);
  iconv_t encode = iconv_open(n.c_str(), "UTF-8");
  if (encode == invalid) return CharsetRefusal::kUnknown;
  Handle encode_handle(encode);
  if (!converts_ascii_to_itself(decode, encode)) {
    return CharsetRefusal::kNotOneBytePerAsciiCharacter;
  }
  return Charset(n, std::move(decode_handle), std::move(encode_handle));
}

std::optional<Charset> Charset::open(std::string_view name) {
  std::variant<Charset, CharsetRefusal> set = opened(name);
  if (auto* charset = std::get_if<Charset>(&set)) return std::move(*charset);
  return std::nullopt;
}

std::optional<CharsetRefusal> Charset::refusal(std::string_view name) {
  std::variant<Charset, CharsetRefusal> set = opened(name);
  if (const auto* refusal = std::get_if<CharsetRefusal>(&set)) return *refusal;
  return std::nullopt;
}

std::unique_ptr<Charset::ByteTable> Charset::build_table(iconv_t decode, iconv_t encode) {
  auto t = std::make_unique<ByteTable>();
  t->low_byte.fill(-1);
  for (int b = 0; b < 0x80; ++b) {
    t->utf8.bytes[b][0] = static_cast<char>(b);
    t->utf8.length[b] = 1;
    t->low_byte[b] = static_cast<std::int16_t>(b);
  }
  std::string defined, joined;
  for (int b = 0x80; b < 0x100; ++b) {
    const std::string byte(1, static_cast<char>(b));
    std::string utf8;
    const Converted c = convert(decode, byte, utf8);
    if (!c.ok) {
      // A byte the set does not define; one that only begins a sequence
      // means a set of more bytes a character.
      if (c.error != EILSEQ) return nullptr;
      continue;
    }
    if (utf8.empty() || sequence_length(static_cast<unsigned char>(utf8[0])) != utf8.size() ||
        valid_utf8_prefix(utf8) != utf8.size()) {
      return nullptr;  // not one character
    }
    std::copy(utf8.begin(), utf8.end(), t->utf8.bytes[b].begin());
    t->utf8.length[b] = static_cast<std::uint8_t>(utf8.size());
    defined += byte;
    joined += utf8;
    std::string back;
    if (!convert(encode, utf8, back).ok || back != byte) {
      t->bijective = false;
      continue;
    }
    const char32_t cp = utf8_code_point(utf8);
    if (cp < 0x800) {
      t->low_byte[cp] = static_cast<std::int16_t>(b);
    } else {
      t->others.emplace_back(cp, static_cast<std::uint8_t>(b));
    }
  }
  // The bytes read one after the other convert as they do one by one.
  std::string all;
  if (!convert(decode, defined, all).ok || all != joined) return nullptr;
  std::sort(t->others.begin(), t->others.end());
  return t;
}

const Charset::ByteTable* Charset::table() {
  if (!table_tried_) {
    table_tried_ = true;
    table_ = build_table(static_cast<iconv_t>(decode_.get()), static_cast<iconv_t>(encode_.get()));
  }
  return table_.get();
}

bool Charset::converts_by_table() {
  return table() != nullptr;
}

const Charset::Utf8Forms* Charset::utf8_forms() {
  const ByteTable* t = table();
  return t != nullptr && t->bijective ? &t->utf8 : nullptr;
}

std::optional<ConversionFailure> Charset::to_utf8(std::string_view text, std::string& out) {
  const std::size_t ascii = ascii_run(text);
  if (ascii == text.size()) {
    out.append(text);
    return std::nullopt;
  }
  const std::size_t start = out.size();
  if (const ByteTable* t = table()) {
    out.append(text.substr(0, ascii));
    for (std::size_t i = ascii; i < text.size();) {
      const auto b = static_cast<unsigned char>(text[i]);
      if (b < 0x80) {
        const std::size_t n = ascii_run(text.substr(i));
        out.append(text.substr(i, n));
        i += n;
        continue;
      }
      if (t->utf8.length[b] == 0) {
        // A byte the set does not define: iconv tells where.
        out.resize(start);
        return to_utf8_by_iconv(text, out);
      }
      out.append(t->utf8.bytes[b].data(), t->utf8.length[b]);
      ++i;
    }
    if (t->bijective) return std::nullopt;
  } else if (auto f = to_utf8_by_iconv(text, out)) {
    return f;
  }
  return check_restored(text, std::string_view(out).substr(start), PartForm::kBytes);
}

std::optional<ConversionFailure> Charset::to_utf8_by_iconv(std::string_view text,
                                                           std::string& out) {
  if (all_ascii(text)) {
    out.append(text);
    return std::nullopt;
  }
  Converted c = convert(static_cast<iconv_t>(decode_.get()), text, out);
  if (c.ok) return std::nullopt;
  return ConversionFailure{ConversionFailure::Reason::kNotInSet, c.position};
}

std::optional<ConversionFailure> Charset::from_utf8(std::string_view utf8, std::string& out) {
  const std::size_t ascii = ascii_run(utf8);
  if (ascii == utf8.size()) {
    out.append(utf8);
    return std::nullopt;
  }
  const std::size_t start = out.size();
  if (const ByteTable* t = table()) {
    out.append(utf8.substr(0, ascii));
    std::size_t i = ascii;
    while (i < utf8.size()) {
      const auto lead = static_cast<unsigned char>(utf8[i]);
      if (lead < 0x80) {
        const std::size_t n = ascii_run(utf8.substr(i));
        out.append(utf8.substr(i, n));
        i += n;
        continue;
      }
      const std::size_t n = sequence_length(lead);
      int byte = -1;
      if (n != 0 && n <= utf8.size() - i && valid_utf8_prefix(utf8.substr(i, n)) == n) {
        const char32_t cp = utf8_code_point(utf8.substr(i, n));
        if (cp < 0x800) {
          byte = t->low_byte[cp];
        } else {
          auto it = std::lower_bound(t->others.begin(), t->others.end(),
                                     std::pair<char32_t, std::uint8_t>{cp, 0});
          if (it != t->others.end() && it->first == cp) byte = it->second;
        }
      }
      if (byte < 0) break;
      out.push_back(static_cast<char>(byte));
      i += n;
    }
    // The table holds only bytes that convert back to their characters.
    if (i == utf8.size()) return std::nullopt;
    // Not UTF-8, or a character the table does not hold: iconv decides.
    out.resize(start);
  }
  if (auto f = from_utf8_by_iconv(utf8, out)) return f;
  return check_restored(utf8, std::string_view(out).substr(start), PartForm::kCharacters);
}

std::optional<ConversionFailure> Charset::from_utf8_by_iconv(std::string_view utf8,
                                                             std::string& out) {
  if (all_ascii(utf8)) {
    out.append(utf8);
    return std::nullopt;
  }
  const std::size_t valid = valid_utf8_prefix(utf8);
  Converted c = convert(static_cast<iconv_t>(encode_.get()), utf8.substr(0, valid), out);
  if (!c.ok) return ConversionFailure{ConversionFailure::Reason::kNotInSet, c.position};
  if (valid < utf8.size()) return ConversionFailure{ConversionFailure::Reason::kInvalidUtf8, valid};
  return std::nullopt;
}

std::optional<bool> Charset::restores(std::string_view part, PartForm form) {
  std::string there, back;
  if (form == PartForm::kBytes) {
    if (to_utf8_by_iconv(part, there)) return std::nullopt;
    return !from_utf8_by_iconv(there, back) && back == part;
  }
  if (from_utf8_by_iconv(part, there)) return std::nullopt;
  return !to_utf8_by_iconv(there, back) && back == part;
}

std::optional<ConversionFailure> Charset::check_restored(std::string_view in, std::string_view out,
                                                         PartForm form) {
  std::string back;
  const std::optional<ConversionFailure> failed =
      form == PartForm::kBytes ? from_utf8_by_iconv(out, back) : to_utf8_by_iconv(out, back);
  if (!failed && back == in) return std::nullopt;
  // Parts around the first unit that differs: starting up to three units
  // before it (where a character of the set may begin) and ending up to
  // eight after it; the shortest that alone fails to convert back is named.
  const std::size_t differs = static_cast<std::size_t>(
      std::mismatch(in.begin(), in.end(), back.begin(), back.end()).first - in.begin());
  const std::size_t first = unit_start(in, std::min(differs, in.size() - 1), form);
  std::size_t from = first;
  for (int before = 0; before < 4; ++before) {
    std::size_t to = first;
    for (int after = 0; after < 8 && to < in.size(); ++after) {
      to = next_unit(in, to, form);
      const std::optional<bool> restored = restores(in.substr(from, to - from), form);
      if (restored && !*restored) {
        return ConversionFailure{ConversionFailure::Reason::kNotRestored, from, to - from};
      }
    }
    if (from == 0) break;
    from = unit_start(in, from - 1, form);
  }
  // Only the whole text fails: name where it first differs.
  return ConversionFailure{ConversionFailure::Reason::kNotRestored, first,
                           next_unit(in, first, form) - first};
}

std::string Charset::not_restored_text(std::string_view part, PartForm form,
                                       std::string_view of) const {
  std::string names;
  std::size_t count = 0;
  for (std::size_t i = 0; i < part.size(); i = next_unit(part, i, form), ++count) {
    if (count > 0) names += ' ';
    names += form == PartForm::kBytes ? byte_name(static_cast<unsigned char>(part[i]))
                                      : code_point_name(utf8_code_point(part.substr(i)));
  }
  const bool one = count == 1;
  std::string text = form == PartForm::kBytes ? "byte" : "character";
  if (!one) text += 's';
  text += ' ' + names;
  if (!of.empty()) text += ' ' + std::string(of);
  text += one ? " does not convert back to itself in " : " do not convert back to themselves in ";
  return text + name_;
}

}  // namespace tab
