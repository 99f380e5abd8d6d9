// The stop bytes of the CSV reader's buffered input as bit masks, found in
// one pass over the bytes, so that the reader takes a record from the
// buffer by scanning bits: the closing quote of a quoted value, the end of
// an unquoted one, and the line ends the record passes, each without a
// scan of its own. The masks are made 64 bytes at a time with AVX-512 where the
// processor has it, else in four SSE2 blocks where the build targets it;
// the byte-by-byte finder is the reference the fast ones are tested
// against.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/byte_blocks.h"
#include "common/simd.h"

namespace tab {

// The stops of 64 bytes: bit k stands for byte k of the block. In the last
// block of the bytes, the bits past their end are clear.
struct CsvStopBlock {
  // The quotes that no quote follows, the last of each run of quotes (a
  // quote that is the last byte is one); and the parity of the quotes from
  // the first byte on: a bit set where those up to its byte are odd in
  // number. Between an opening quote and the closing one the quotes come
  // two by two, so the closing quote is the first of these that ends a run
  // at a parity other than the opening quote's.
  std::uint64_t quote_run_ends = 0;
  std::uint64_t quote_parity = 0;
  std::uint64_t ends = 0;  // the delimiter, CR and LF: what ends an unquoted value
  // One bit for each line end: an LF, and a CR that no LF follows (the
  // LF of a CR LF stands for both). A CR that is the last byte counts as
  // a line end whatever follows it.
  std::uint64_t lines = 0;
  // The line ends of the blocks before this one.
  std::uint64_t lines_before = 0;

  bool operator==(const CsvStopBlock&) const = default;
};

// The number of set bits of `bits`: std::popcount, without the library
// call it is where the build's target lacks the instruction.
inline unsigned count_bits(std::uint64_t bits) {
#if defined(__POPCNT__)
  return static_cast<unsigned>(std::popcount(bits));
#else
  bits -= bits >> 1 & 0x5555555555555555ULL;
  bits = (bits & 0x3333333333333333ULL) + (bits >> 2 & 0x3333333333333333ULL);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<unsigned>(bits * 0x0101010101010101ULL >> 56);
#endif
}

// Each finder writes the blocks of `bytes` at `out`, (bytes.size() + 63) /
// 64 of them; `delimiter` is a byte that csv_delimiter() takes.
using CsvStopFinder = void (*)(std::string_view bytes, char delimiter, CsvStopBlock* out);

// The fastest finder the build and the processor have.
void find_csv_stops(std::string_view bytes, char delimiter, CsvStopBlock* out);

// One byte at a time: the reference.
void find_csv_stops_bytewise(std::string_view bytes, char delimiter, CsvStopBlock* out);

#if TAB_AVX512
// A block in one step; the last, shorter block read under a mask, never
// past the bytes. Only where processor_runs_avx512().
void find_csv_stops_avx512(std::string_view bytes, char delimiter, CsvStopBlock* out);
#endif

// Every fast finder of this build that this processor runs, for the tests
// that hold each to the reference.
struct NamedCsvStopFinder {
  const char* name;
  CsvStopFinder find;
};
const std::vector<NamedCsvStopFinder>& fast_csv_stop_finders();

}  // namespace tab
