// The AVX-512 pass of the JSON pieces (see json_writer.h and
// utf8_values_avx512.h). A block without control bytes has pieces of at
// most three bytes (the forms of three bytes, \" and \\), made in 16-bit
// lanes where none is longer than two bytes (as in all of ISO-8859-1),
// else in 32-bit lanes; a block with one (\u00XX, six bytes) has them made
// in 32-bit lanes where its control bytes stand alone (the escape split
// over two lanes), else in 64-bit lanes.
#include "dumper/json_writer.h"

#if TAB_AVX512
#include "dumper/utf8_values_avx512.h"

namespace tab {

namespace {

struct JsonTables {
  avx512::HighForms forms;
  __m512i pair_order, quad_order, octet_order;
  __m512i previous;    // the places of the bytes before, the last one's at 0
  __m512i hex_digits;  // "0123456789abcdef" in every 128-bit lane
};

TAB_AVX512_TARGET inline __m512i previous_places() {
  alignas(64) static constexpr auto kPlaces = [] {
    std::array<std::uint8_t, 64> places{};
    for (unsigned i = 0; i < 64; ++i) places[i] = static_cast<std::uint8_t>((i + 63) % 64);
    return places;
  }();
  return _mm512_load_si512(kPlaces.data());
}

TAB_AVX512_TARGET inline JsonTables load_tables(const Utf8Pieces& pieces) {
  return {
      avx512::load_high_forms(pieces),
      avx512::pair_order(),
      avx512::quad_order(),
      avx512::octet_order(),
      previous_places(),
      _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7',
                                                         '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'))};
}

// The first three planes of the pieces of `xo`, the block's bytes in an
// order, whose bytes in the text are flagged in `in_text`: the bytes 0x80
// to 0xFF their forms, the quote and the backslash after a backslash, a
// control byte \u0 (its fourth plane 0, fifth and sixth its digits), any
// other byte itself. Sets `undefined` for a byte the set does not define.
struct JsonPlanes {
  __m512i b0, b1, b2;
  __mmask64 controls;
};

TAB_AVX512_TARGET inline JsonPlanes json_planes(const JsonTables& t, __m512i xo, __mmask64 in_text,
                                                bool& undefined) {
  const __mmask64 high = _mm512_movepi8_mask(xo);
  const __mmask64 marks = _mm512_cmpeq_epi8_mask(xo, _mm512_set1_epi8('"')) |
                          _mm512_cmpeq_epi8_mask(xo, _mm512_set1_epi8('\\'));
  const __mmask64 controls = _mm512_cmplt_epu8_mask(xo, _mm512_set1_epi8(0x20)) & in_text;
  const __m512i f0 = avx512::form_plane(t.forms, 0, xo);
  undefined |= (high & _mm512_testn_epi8_mask(f0, f0)) != 0;
  const __m512i b0 = _mm512_mask_blend_epi8(
      high, _mm512_mask_mov_epi8(xo, marks | controls, _mm512_set1_epi8('\\')), f0);
  const __m512i b1 = _mm512_mask_blend_epi8(
      high, _mm512_mask_mov_epi8(_mm512_maskz_mov_epi8(marks, xo), controls, _mm512_set1_epi8('u')),
      avx512::form_plane(t.forms, 1, xo));
  const __m512i b2 =
      _mm512_mask_mov_epi8(_mm512_maskz_mov_epi8(high, avx512::form_plane(t.forms, 2, xo)),
                           controls, _mm512_set1_epi8('0'));
  return {b0, b1, b2, controls};
}

// A whole block whose control bytes are neither next to each other nor its
// last byte, and whose other pieces are of two bytes or less, in 32-bit
// lanes: a control byte's lane holds \u00, the lane of the byte after it
// the two digits and that byte's own piece. Half the compresses of 64-bit
// lanes, for the blocks with the line ends of texts written with LF alone.
TAB_AVX512_TARGET inline std::size_t escape_split_controls(const JsonTables& t, __m512i x,
                                                           bool& undefined, char* out) {
  // Byte i - 1 at i; the last byte, at 0, is no control.
  const __m512i before = _mm512_maskz_permutexvar_epi8(~0ULL, t.previous, x);
  const __m512i xo = _mm512_maskz_permutexvar_epi8(~0ULL, t.quad_order, x);
  const __m512i bo = _mm512_maskz_permutexvar_epi8(~0ULL, t.quad_order, before);
  const __mmask64 controls = _mm512_cmplt_epu8_mask(xo, _mm512_set1_epi8(0x20));
  const __mmask64 after = _mm512_cmplt_epu8_mask(bo, _mm512_set1_epi8(0x20));
  const JsonPlanes own = json_planes(t, xo, 0, undefined);
  const __m512i high_digit = _mm512_add_epi8(
      _mm512_set1_epi8('0'), _mm512_and_si512(_mm512_srli_epi16(bo, 4), _mm512_set1_epi8(1)));
  const __m512i low_digit = _mm512_maskz_shuffle_epi8(~0ULL, t.hex_digits, bo);
  const __m512i zeros = _mm512_maskz_set1_epi8(controls, '0');
  const avx512::QuadLanes lanes = avx512::quad_lanes(
      _mm512_mask_mov_epi8(_mm512_mask_mov_epi8(own.b0, controls, _mm512_set1_epi8('\\')), after,
                           high_digit),
      _mm512_mask_mov_epi8(_mm512_mask_mov_epi8(own.b1, controls, _mm512_set1_epi8('u')), after,
                           low_digit),
      _mm512_mask_mov_epi8(zeros, after, own.b0), _mm512_mask_mov_epi8(zeros, after, own.b1));
  std::size_t written = 0;
  for (unsigned j = 0; j < 4; ++j) {
    written += avx512::pack(lanes.r[j], 0x1111111111111111ULL, out + written);
  }
  return written;
}

// One block of up to 64 bytes: a whole block is read with a plain load, the
// last, shorter one under a mask, never past the text; the stores are
// whole (see pack).
template <bool kWhole, bool kThreeByteForms>
TAB_AVX512_TARGET inline std::size_t escape_block(const JsonTables& t, const char* in,
                                                  std::size_t bytes, bool& undefined, char* out) {
  const std::uint64_t in_text = kWhole ? ~0ULL : _bzhi_u64(~0ULL, static_cast<unsigned>(bytes));
  const __m512i x = kWhole ? _mm512_loadu_si512(in) : _mm512_maskz_loadu_epi8(in_text, in);
  const __mmask64 controls = _mm512_cmplt_epu8_mask(x, _mm512_set1_epi8(0x20)) & in_text;
  std::size_t written = 0;
  if (controls == 0) {
    // Pieces of two bytes (\", \\, the forms of two bytes) in 16-bit lanes;
    // where a form of three bytes is among them, in 32-bit lanes.
    const __m512i f2 = avx512::form_plane(t.forms, 2, x);
    if (!kThreeByteForms || (_mm512_test_epi8_mask(f2, f2) & _mm512_movepi8_mask(x)) == 0) {
      const __m512i xo = _mm512_maskz_permutexvar_epi8(~0ULL, t.pair_order, x);
      const JsonPlanes p = json_planes(t, xo, 0, undefined);
      const avx512::PairLanes lanes = avx512::pair_lanes(p.b0, p.b1);
      for (unsigned r = 0; r < 2; ++r) {
        if (!kWhole && (in_text >> 32 * r & 0xFFFFFFFF) == 0) break;
        written +=
            avx512::pack(lanes.r[r], avx512::lane_firsts(in_text, 32 * r, 32), out + written);
      }
      return written;
    }
    const __m512i xo = _mm512_maskz_permutexvar_epi8(~0ULL, t.quad_order, x);
    const JsonPlanes p = json_planes(t, xo, 0, undefined);
    const avx512::QuadLanes lanes = avx512::quad_lanes(p.b0, p.b1, p.b2, _mm512_setzero_si512());
    for (unsigned j = 0; j < 4; ++j) {
      if (!kWhole && (in_text >> 16 * j & 0xFFFF) == 0) break;
      written += avx512::pack(lanes.r[j], avx512::lane_firsts(in_text, 16 * j, 16), out + written);
    }
    return written;
  }
  if (kWhole && (controls & controls >> 1) == 0 && controls >> 63 == 0) {
    const __m512i f2 = avx512::form_plane(t.forms, 2, x);
    if (!kThreeByteForms || (_mm512_test_epi8_mask(f2, f2) & _mm512_movepi8_mask(x)) == 0) {
      return escape_split_controls(t, x, undefined, out);
    }
  }
  const __m512i xo = _mm512_maskz_permutexvar_epi8(~0ULL, t.octet_order, x);
  const __mmask64 ordered_in_text = kWhole ? ~0ULL : avx512::ordered_mask(t.octet_order, in_text);
  const JsonPlanes p = json_planes(t, xo, ordered_in_text, undefined);
  const __m512i b3 = _mm512_maskz_set1_epi8(p.controls, '0');
  const __m512i b4 =
      _mm512_maskz_add_epi8(p.controls, _mm512_set1_epi8('0'),
                            _mm512_and_si512(_mm512_srli_epi16(xo, 4), _mm512_set1_epi8(1)));
  const __m512i b5 = _mm512_maskz_shuffle_epi8(p.controls, t.hex_digits, xo);
  const __m512i zero = _mm512_setzero_si512();
  const avx512::OctetLanes lanes = avx512::octet_lanes(avx512::quad_lanes(p.b0, p.b1, p.b2, b3),
                                                       avx512::quad_lanes(b4, b5, zero, zero));
  for (unsigned g = 0; g < 8; ++g) {
    if (!kWhole && (in_text >> 8 * g & 0xFF) == 0) break;
    written += avx512::pack(lanes.r[g], avx512::lane_firsts(in_text, 8 * g, 8), out + written);
  }
  return written;
}

template <bool kThreeByteForms>
TAB_AVX512_TARGET PieceRun escape_blocks(std::string_view text, const Utf8Pieces& pieces,
                                         char* out) {
  const JsonTables t = load_tables(pieces);
  bool undefined = false;
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t written = 0;
  std::size_t i = 0;
  for (; n - i >= 64; i += 64) {
    written += escape_block<true, kThreeByteForms>(t, p + i, 64, undefined, out + written);
  }
  if (i < n) {
    written += escape_block<false, kThreeByteForms>(t, p + i, n - i, undefined, out + written);
  }
  return {written, undefined};
}

}  // namespace

PieceRun escape_pieces_avx512(std::string_view text, const Utf8Pieces& pieces, char* out) {
  return pieces.three_byte_forms ? escape_blocks<true>(text, pieces, out)
                                 : escape_blocks<false>(text, pieces, out);
}

}  // namespace tab

#endif
