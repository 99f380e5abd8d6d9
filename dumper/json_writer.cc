#include "dumper/json_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/byte_scan.h"

namespace tab {

namespace {

// Hands the pieces of `text` as a JSON string, quotes included, to
// put(std::string_view): the runs between the bytes that need an escape
// whole, each escape as one piece.
template <typename Put>
void put_json_string(std::string_view text, Put put) {
  static constexpr char kHex[] = "0123456789abcdef";
  put("\"");
  for (std::size_t j; (j = find_control_or(text, '"', '\\')) != text.size();) {
    const char b = text[j];
    put(text.substr(0, j));
    text.remove_prefix(j + 1);
    if (static_cast<unsigned char>(b) < 0x20) {
      const char escape[] = {'\\', 'u', '0', '0', kHex[b >> 4], kHex[b & 0xF]};
      put(std::string_view(escape, sizeof escape));
    } else {
      const char escape[] = {'\\', b};
      put(std::string_view(escape, sizeof escape));
    }
  }
  put(text);
  put("\"");
}

// The piece of every byte in a JSON string, in eight bytes so that each
// is one fixed-size copy: the control bytes as \u00XX, the quote and the
// backslash after a backslash, every other byte as itself.
struct JsonPieces {
  std::array<std::array<char, 8>, 256> bytes{};
  std::array<std::uint8_t, 256> length{};
};

constexpr JsonPieces make_json_pieces() {
  constexpr char kHex[] = "0123456789abcdef";
  JsonPieces p;
  for (int b = 0; b < 256; ++b) {
    auto& piece = p.bytes[b];
    if (b < 0x20) {
      piece = {'\\', 'u', '0', '0', kHex[b >> 4], kHex[b & 0xF]};
      p.length[b] = 6;
    } else if (b == '"' || b == '\\') {
      piece = {'\\', static_cast<char>(b)};
      p.length[b] = 2;
    } else {
      piece[0] = static_cast<char>(b);
      p.length[b] = 1;
    }
  }
  return p;
}

constexpr JsonPieces kJsonPieces = make_json_pieces();

inline std::size_t put_json_piece(unsigned char b, char* out) {
  std::memcpy(out, kJsonPieces.bytes[b].data(), 8);
  return kJsonPieces.length[b];
}

#if defined(__SSE2__)
// One block of 16 bytes of `in`, which has 32 to read, of which the first
// `bytes` are the text's: stored whole, and at each byte that needs an
// escape its piece written and the rest of the block stored again after it.
inline std::size_t escape_json_block(const char* in, std::size_t bytes, char* out) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), x);
  // Unsigned x <= 0x1F, the quote and the backslash.
  const __m128i stop = _mm_or_si128(
      _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(0x1F)), x),
      _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'))));
  auto stops = static_cast<unsigned>(_mm_movemask_epi8(stop)) & ((1U << bytes) - 1);
  std::size_t written = 0;
  std::size_t from = 0;
  while (stops != 0) {
    const auto at = static_cast<std::size_t>(std::countr_zero(stops));
    written += at - from;
    written += put_json_piece(static_cast<unsigned char>(in[at]), out + written);
    from = at + 1;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + from)));
    stops &= stops - 1;
  }
  return written + bytes - from;
}
#endif

}  // namespace

std::size_t escape_json(std::string_view text, char* out) {
  std::size_t written = 0;
#if defined(__SSE2__)
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  for (; n - i >= 32; i += 16) written += escape_json_block(p + i, 16, out + written);
  if (i < n) {
    char padded[48] = {};
    const std::size_t rest = n - i;
    std::memcpy(padded, p + i, rest);
    for (std::size_t j = 0; j < rest; j += 16) {
      written += escape_json_block(padded + j, std::min<std::size_t>(16, rest - j), out + written);
    }
  }
#else
  for (char c : text) written += put_json_piece(static_cast<unsigned char>(c), out + written);
#endif
  return written;
}

void append_json_string(std::string& out, std::string_view text) {
  put_json_string(text, [&](std::string_view piece) { out.append(piece); });
}

void JsonWriter::start(const std::vector<FieldDef>& fields, const std::vector<std::string>& keys) {
  values_.start(fields);
  members_.clear();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    std::string m = i > 0 ? "," : "";
    append_json_string(m, values_.name_text(i, keys[i]));
    m.push_back(':');
    members_.push_back(std::move(m));
  }
}

void JsonWriter::string(std::string_view text) {
  out_.write(members_[next_++]);
  out_.put('"');
  // A chunk at a time, so that the room its pieces may need stays well
  // below the output buffer's size.
  while (!text.empty()) {
    const std::string_view chunk = text.substr(0, kChunk);
    text.remove_prefix(chunk.size());
    out_.commit(escape_json(chunk, out_.room(kChunk * kJsonRoomPerByte + kJsonSlack)));
  }
  out_.put('"');
}

}  // namespace tab
