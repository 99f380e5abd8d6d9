// Seeded benchmark databases: a contact list of 26 fields covering every
// field type, texts of varied length with 8-bit bytes, quotes, commas and
// line ends, and notes on half (or all) of the records. Along with the
// database comes the text that tabspill writes for it, which is also the
// input that loads it back with tabfill.
//
// The database is laid out as tabfill writes it (NOTE records before the
// DATA record that refers to them, a CATEGORY record, the index table and
// the type first table at the end), so loading the text into a copy of the
// database gives back the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/db_builder.h"

namespace tab::bench {

struct BenchDataOptions {
  std::uint64_t seed = 1;
  std::size_t records = 1000;
  bool note_on_every_record = false;  // otherwise on about half of them
};

struct BenchData {
  std::string database;
  std::string text;  // header line and one line per record
  std::size_t index_entries = 0;
  std::size_t notes = 0;
};

// Throws tab::Error when the records do not fit a database: more index
// entries than the INDEX record can hold, or a file of 16 MiB and more.
BenchData make_bench_data(const BenchDataOptions& options);

// The field definitions of every benchmark database.
std::vector<testsupport::TestField> bench_fields();

// Small deterministic generator (splitmix64), the same on every platform.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  // Uniform in [lo, hi].
  std::uint32_t between(std::uint32_t lo, std::uint32_t hi);
  bool chance(double p);

 private:
  std::uint64_t state_;
};

// A text of about `length` bytes of words and sentences, with occasional
// 8-bit letters, quoted words, commas and, when `multiline`, line ends.
std::string random_text(Random& r, std::size_t length, bool multiline);

}  // namespace tab::bench
