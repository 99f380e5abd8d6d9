#include "dumper/json_writer.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "common/byte_blocks.h"

namespace tab {

namespace {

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

}  // namespace

std::size_t escape_json_bytewise(std::string_view text, char* out) {
  std::size_t written = 0;
  for (char c : text) written += put_json_piece(static_cast<unsigned char>(c), out + written);
  return written;
}

std::size_t escape_json(std::string_view text, char* out) {
  // The control bytes, the quote and the backslash.
  return rewrite_blocks<FastBlock>(
      text, out, [](const FastBlock& x) { return x.below(0x20) | x.equal('"') | x.equal('\\'); },
      [](unsigned char b, char* at) { return put_json_piece(b, at); });
}

std::unique_ptr<Utf8Pieces> make_json_pieces(const Charset::Utf8Forms* forms) {
  return make_utf8_pieces(forms, [](int b, std::array<char, 8>& piece) {
    piece = kJsonPieces.bytes[b];
    return kJsonPieces.length[b];
  });
}

namespace {

inline std::size_t put_piece(const Utf8Pieces& pieces, unsigned char b, char* out,
                             bool& undefined) {
  std::memcpy(out, pieces.bytes[b].data(), 8);
  undefined |= pieces.length[b] == 0;
  return pieces.length[b];
}

}  // namespace

PieceRun escape_pieces_bytewise(std::string_view text, const Utf8Pieces& pieces, char* out) {
  PieceRun r;
  for (char c : text) {
    r.written += put_piece(pieces, static_cast<unsigned char>(c), out + r.written, r.undefined);
  }
  return r;
}

namespace {

PieceRun escape_blocks(std::string_view text, const Utf8Pieces& pieces, char* out) {
  bool undefined = false;
  // The control bytes, the quote, the backslash and the bytes 0x80 to 0xFF.
  const std::size_t written = rewrite_blocks<FastBlock>(
      text, out,
      [](const FastBlock& x) { return x.below_or_high(0x20) | x.equal('"') | x.equal('\\'); },
      [&](unsigned char b, char* at) { return put_piece(pieces, b, at, undefined); });
  return {written, undefined};
}

}  // namespace

PieceRun escape_pieces(std::string_view text, const Utf8Pieces& pieces, char* out) {
#if TAB_AVX512
  if (processor_runs_avx512() && !pieces.four_byte_forms) {
    return escape_pieces_avx512(text, pieces, out);
  }
#endif
  return escape_blocks(text, pieces, out);
}

const std::vector<NamedJsonEscaper>& fast_json_escapers() {
  static const std::vector<NamedJsonEscaper> escapers = [] {
    std::vector<NamedJsonEscaper> all = {{"blocks", escape_blocks}};
#if TAB_AVX512
    if (processor_runs_avx512()) all.push_back({"avx512", escape_pieces_avx512});
#endif
    return all;
  }();
  return escapers;
}

void append_json_string(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  out.resize(start + 2 + kJsonRoomPerByte * text.size() + kJsonSlack);
  out[start] = '"';
  const std::size_t written = escape_json(text, out.data() + start + 1);
  out.resize(start + 1 + written);
  out.push_back('"');
}

void JsonWriter::start(const std::vector<FieldDef>& fields, const std::vector<std::string>& keys) {
  values_.start(fields);
  pieces_ = make_json_pieces(values_.utf8_forms());
  members_.clear();
  fields_.clear();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    std::string m = i > 0 ? "," : "";
    append_json_string(m, values_.name_text(i, keys[i]));
    m.push_back(':');
    fields_.push_back(
        {PaddedText(m), PaddedText(m + "true"), PaddedText(m + "false"), PaddedText(m + "null")});
    members_.push_back(std::move(m));
  }
}

void JsonWriter::text(std::string_view text) {
  // The member's key, a quote, the pieces and a quote, written in place
  // and kept only once the text has converted; a text whose pieces may not
  // fit the output's room goes by convert and the chunks of string().
  const PaddedText& key = fields_[next_].key;
  const std::size_t room = key.padded_size() + 2 + kJsonRoomPerByte * text.size() + kPieceSlack;
  if (pieces_ == nullptr || room > Output::kMaxRoom) return string(values_.convert(next_, text));
  char* at = out_.room(room);
  key.copy_to(at);
  at[key.size()] = '"';
  const PieceRun r = escape_pieces(text, *pieces_, at + key.size() + 1);
  // A byte the set does not define: convert names it.
  if (r.undefined) return string(values_.convert(next_, text));
  ++next_;
  const std::size_t length = key.size() + 1 + r.written;
  at[length] = '"';
  out_.commit(length + 1);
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
