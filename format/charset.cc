#include "format/charset.h"

#include <algorithm>
#include <bit>
#include <cerrno>

#include "common/byte_blocks.h"

#if TAB_AVX512
#include <immintrin.h>
#endif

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

namespace {

// A byte the runs copy as itself: 0x01 to 0x7F, the doubled byte aside
// (0 where there is none, so no byte is that one).
bool run_byte(char c, char doubled) {
  return c > 0 && c != doubled;  // char is signed where it matters: 0x80 to 0xFF are below 0
}

// At a stop of the run converters: writes the byte of the valid two-byte
// sequence at at.in whose character has one, or the doubled byte of two in
// a row, and moves past them; false at any other byte.
inline bool take_stop(std::string_view utf8, const Utf8RunTable& table, char* out,
                      Utf8RunPosition& at) {
  if (utf8.size() - at.in < 2) return false;
  const auto lead = static_cast<unsigned char>(utf8[at.in]);
  const auto trail = static_cast<unsigned char>(utf8[at.in + 1]);
  if (table.doubled != 0 && utf8[at.in] == table.doubled) {
    if (utf8[at.in + 1] != table.doubled) return false;
    out[at.out++] = table.doubled;
    at.in += 2;
    return true;
  }
  if (lead < 0xC2 || lead > 0xDF || (trail & 0xC0) != 0x80) return false;
  const int byte = table.low_byte[(lead & 0x1F) << 6 | (trail & 0x3F)];
  if (byte < 0) return false;
  out[at.out++] = static_cast<char>(byte);
  at.in += 2;
  return true;
}

// Copies the run bytes from at.in on, a block at a time (each stored
// whole), bytes below a block one by one; returns the place of the first
// other byte, or of the end.
template <typename Block>
Utf8RunPosition copy_run(std::string_view utf8, char doubled, char* out, Utf8RunPosition at) {
  const char* p = utf8.data();
  const std::size_t n = utf8.size();
  while (n - at.in >= Block::kWidth) {
    const Block x = Block::load(p + at.in);
    x.store(out + at.out);
    // Without a doubled byte, equal(0) flags the zero bytes again.
    if (const auto mask = Block::mask(x.below_or_high(1) | x.equal(doubled)); mask != 0) {
      const std::size_t k = Block::first(mask);
      return {at.in + k, at.out + k};
    }
    at.in += Block::kWidth;
    at.out += Block::kWidth;
  }
  while (at.in < n && run_byte(p[at.in], doubled)) out[at.out++] = p[at.in++];
  return at;
}

template <typename Block>
Utf8RunPosition convert_utf8_runs_blocks(std::string_view utf8, const Utf8RunTable& table,
                                         char* out, Utf8RunPosition at) {
  for (;;) {
    at = copy_run<Block>(utf8, table.doubled, out, at);
    if (at.in == utf8.size() || !take_stop(utf8, table, out, at)) return at;
  }
}

}  // namespace

Utf8RunPosition convert_utf8_runs_bytewise(std::string_view utf8, const Utf8RunTable& table,
                                           char* out, Utf8RunPosition at) {
  while (at.in < utf8.size()) {
    if (run_byte(utf8[at.in], table.doubled)) {
      out[at.out++] = utf8[at.in++];
    } else if (!take_stop(utf8, table, out, at)) {
      break;
    }
  }
  return at;
}

#if TAB_AVX512
namespace {

// What the blocks of convert_utf8_runs_avx512 hand on: whether the block
// before ended with a lead (C3 or not), or with the first of two doubled
// bytes, whose second byte is bit 0 of the next block.
struct Carried {
  std::uint64_t lead = 0, c3 = 0, first = 0;
};

// The vectors every block uses.
struct RunVectors {
  __m512i one, low_six, c0, c2, c3, after_c3, doubled, low_table, high_table;
};

// One block of convert_utf8_runs_avx512 from at.in on: 64 bytes where
// kWhole, else the rest of the text (read under a mask). False where the
// conversion stops.
template <bool kDoubles, bool kWhole>
TAB_AVX512_TARGET inline bool convert_one_block(std::string_view utf8, const Utf8RunTable& table,
                                                const RunVectors& v, char* out, Utf8RunPosition& at,
                                                Carried& carried) {
  const std::size_t length = kWhole ? 64 : utf8.size() - at.in;
  const __mmask64 here = kWhole ? ~0ULL : _bzhi_u64(~0ULL, static_cast<unsigned>(length));
  const __m512i x = kWhole ? _mm512_loadu_si512(utf8.data() + at.in)
                           : _mm512_maskz_loadu_epi8(here, utf8.data() + at.in);
  const __mmask64 doubled = kDoubles ? _mm512_mask_cmpeq_epi8_mask(here, x, v.doubled) : 0;
  // Signed, the bytes 0x80 to 0xFF are below 1 too, and 0x80 to 0xBF
  // (the trail bytes) alone below 0xC0.
  const __mmask64 zero_or_high = _mm512_mask_cmplt_epi8_mask(here, x, v.one);
  const __mmask64 trails = _mm512_mask_cmplt_epi8_mask(here, x, v.c0);
  const __mmask64 c3_leads = _mm512_mask_cmpeq_epi8_mask(here, x, v.c3);
  const __mmask64 leads = c3_leads | _mm512_mask_cmpeq_epi8_mask(here, x, v.c2);
  // Of the doubled bytes, the first and the second of each two: the
  // parity of those of the block, turned where the block before ended
  // with a first (so that the blocks do not wait on each other's).
  const std::uint64_t odd = kDoubles ? prefix_parity_avx512(doubled) ^ (0 - carried.first) : 0;
  const std::uint64_t firsts = doubled & odd, seconds = doubled & ~odd;
  // The place of a trail byte's character in byte_80_to_ff: its low six
  // bits, and 0x40 after C3.
  const __m512i low_bits = _mm512_and_si512(x, v.low_six);
  const __m512i index =
      _mm512_mask_add_epi8(low_bits, c3_leads << 1 | carried.c3, low_bits, v.after_c3);
  const __m512i bytes = _mm512_permutex2var_epi8(v.low_table, index, v.high_table);
  const std::uint64_t no_byte = _mm512_mask_testn_epi8_mask(trails, bytes, bytes);
  // A zero byte, a high byte that is no lead or trail, a lead without its
  // trail, a doubled byte alone, a character without a byte.
  std::uint64_t other =
      (zero_or_high & ~(leads | trails)) | (trails ^ (leads << 1 | carried.lead)) | no_byte;
  if (kDoubles) other |= seconds ^ (firsts << 1 | carried.first);
  if ((other & here) != 0) {
    // Back to the first stop: the lead or first doubled byte carried, or
    // the block's first stop, up to which its bytes are copied.
    if (carried.lead != 0 || carried.first != 0) {
      --at.in;
      if (carried.first != 0) --at.out;
    } else {
      _mm512_storeu_si512(out + at.out, x);
      const auto k = static_cast<std::size_t>(std::countr_zero(zero_or_high | doubled));
      at.in += k;
      at.out += k;
    }
    carried = {};
    return take_stop(utf8, table, out, at);
  }
  const __m512i converted = _mm512_mask_mov_epi8(x, trails, bytes);
  const __mmask64 kept = here & ~leads & ~seconds;
  _mm512_storeu_si512(out + at.out, _mm512_maskz_compress_epi8(kept, converted));
  const auto last = static_cast<unsigned>(length - 1);
  carried.lead = leads >> last & 1;
  carried.c3 = c3_leads >> last & 1;
  if (kDoubles) {
    carried.first = (doubled >> last & 1) & (carried.first ^ (_mm_popcnt_u64(doubled) & 1));
  }
  at.in += length;
  at.out += static_cast<std::size_t>(_mm_popcnt_u64(kept));
  return true;
}

// The loop of convert_utf8_runs_avx512, with a doubled byte or without.
template <bool kDoubles>
TAB_AVX512_TARGET Utf8RunPosition convert_blocks_avx512(std::string_view utf8,
                                                        const Utf8RunTable& table, char* out,
                                                        Utf8RunPosition at) {
  const RunVectors v{_mm512_set1_epi8(1),
                     _mm512_set1_epi8(0x3F),
                     _mm512_set1_epi8('\xC0'),
                     _mm512_set1_epi8('\xC2'),
                     _mm512_set1_epi8('\xC3'),
                     _mm512_set1_epi8(0x40),
                     _mm512_set1_epi8(table.doubled),
                     _mm512_loadu_si512(table.byte_80_to_ff),
                     _mm512_loadu_si512(table.byte_80_to_ff + 64)};
  Carried carried;
  while (at.in < utf8.size()) {
    const bool going = utf8.size() - at.in >= 64
                           ? convert_one_block<kDoubles, true>(utf8, table, v, out, at, carried)
                           : convert_one_block<kDoubles, false>(utf8, table, v, out, at, carried);
    if (!going) return at;
  }
  // The text ends in a lead or a doubled byte alone.
  if (carried.lead != 0 || carried.first != 0) {
    --at.in;
    if (carried.first != 0) --at.out;
  }
  return at;
}

}  // namespace

// 64 bytes a step, the last ones read under a mask, never past the text.
// Every block is converted whole, without a branch on what it holds (in
// texts with a stop in one block of two or three, as accented words and
// quotes give, a branch for blocks of ASCII alone costs more than it
// saves): its ASCII bytes kept,
// its two-byte sequences of U+0080 to U+00FF looked up in byte_80_to_ff
// (64 at a time), the leads and the second of each two doubled bytes
// dropped by one compress. A sequence or a pair that the
// block's end cuts is carried into the next block. A block with any other
// stop (a zero byte, a longer sequence, a character without a byte, a
// doubled byte alone) goes back to where its first stop begins, which is
// taken alone.
Utf8RunPosition convert_utf8_runs_avx512(std::string_view utf8, const Utf8RunTable& table,
                                         char* out, Utf8RunPosition at) {
  return table.doubled != 0 ? convert_blocks_avx512<true>(utf8, table, out, at)
                            : convert_blocks_avx512<false>(utf8, table, out, at);
}
#endif

Utf8RunPosition convert_utf8_runs(std::string_view utf8, const Utf8RunTable& table, char* out,
                                  Utf8RunPosition at) {
#if TAB_AVX512
  if (processor_runs_avx512()) return convert_utf8_runs_avx512(utf8, table, out, at);
#endif
  return convert_utf8_runs_blocks<FastBlock>(utf8, table, out, at);
}

const std::vector<NamedUtf8RunConverter>& fast_utf8_run_converters() {
  static const std::vector<NamedUtf8RunConverter> converters = [] {
    std::vector<NamedUtf8RunConverter> all = {{"words", convert_utf8_runs_blocks<WordBlock>}};
#if TAB_SSE2
    all.push_back({"sse2", convert_utf8_runs_blocks<Sse2Block>});
#endif
#if TAB_AVX512
    if (processor_runs_avx512()) all.push_back({"avx512", convert_utf8_runs_avx512});
#endif
    return all;
  }();
  return converters;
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
      if (cp >= 0x80 && cp < 0x100) t->byte_80_to_ff[cp - 0x80] = static_cast<std::uint8_t>(b);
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

bool Charset::from_utf8_by_table(const ByteTable& t, std::string_view utf8, std::string& out,
                                 bool zero_converts, char doubled) {
  const Utf8RunTable runs{t.low_byte.data(), t.byte_80_to_ff.data(), doubled};
  const std::size_t start = out.size();
  // Each character gives one byte, of at most its own length.
  out.resize(start + utf8.size() + kUtf8RunSlack);
  char* to = out.data() + start;
  Utf8RunPosition at;
  bool converted = true;
  for (;;) {
    at = convert_utf8_runs(utf8, runs, to, at);
    if (at.in == utf8.size()) break;
    // A zero byte, a longer sequence, a doubled byte alone, or what the
    // table does not hold.
    const auto lead = static_cast<unsigned char>(utf8[at.in]);
    const std::size_t n = sequence_length(lead);
    int byte = -1;
    if (doubled != 0 && utf8[at.in] == doubled) {
      // Not two in a row.
    } else if (lead == 0) {
      if (zero_converts) byte = 0;
    } else if (n > 2 && n <= utf8.size() - at.in && valid_utf8_prefix(utf8.substr(at.in, n)) == n) {
      const char32_t cp = utf8_code_point(utf8.substr(at.in, n));
      auto it = std::lower_bound(t.others.begin(), t.others.end(),
                                 std::pair<char32_t, std::uint8_t>{cp, 0});
      if (it != t.others.end() && it->first == cp) byte = it->second;
    }
    if (byte < 0) {
      converted = false;
      break;
    }
    to[at.out++] = static_cast<char>(byte);
    at.in += n;
  }
  out.resize(start + at.out);
  return converted;
}

bool Charset::from_utf8_text(std::string_view utf8, std::string& out, char doubled) {
  const ByteTable* t = table();
  return t != nullptr && from_utf8_by_table(*t, utf8, out, false, doubled);
}

std::optional<ConversionFailure> Charset::from_utf8(std::string_view utf8, std::string& out) {
  const std::size_t start = out.size();
  if (const ByteTable* t = table()) {
    // The table holds only bytes that convert back to their characters.
    if (from_utf8_by_table(*t, utf8, out, true, 0)) return std::nullopt;
    // Not UTF-8, or a character the table does not hold: iconv decides.
    out.resize(start);
  } else if (all_ascii(utf8)) {
    out.append(utf8);
    return std::nullopt;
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
