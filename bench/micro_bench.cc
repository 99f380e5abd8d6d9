// Micro-benchmarks of the inner loops behind the whole-process ratios: the
// escape writer of tabspill (default, raw 8-bit and wrapped output), the
// line reader and the record builder of tabfill. Each reports bytes per
// second next to a plain copy of the same bytes, the floor both programs
// are compared with.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "common/output.h"
#include "dumper/text_writer.h"
#include "format/value_text.h"
#include "loader/input/column_mapping.h"
#include "loader/input/line_reader.h"
#include "loader/records/category_list.h"
#include "loader/records/record_builder.h"
#include "testsupport/memory_io.h"

namespace {

using tab::bench::BenchData;

// One medium database: about 4 MiB of records.
const BenchData& data() {
  static const BenchData d = tab::bench::make_bench_data({7, 1300, false});
  return d;
}

// The texts of the data: the generator's own text generator, same seed.
const std::vector<std::string>& texts() {
  static const std::vector<std::string> t = [] {
    tab::bench::Random r(7);
    std::vector<std::string> v;
    for (int i = 0; i < 2000; ++i) v.push_back(tab::bench::random_text(r, 40 + i % 3000, true));
    return v;
  }();
  return t;
}

// The same texts without a byte that is ever escaped: control bytes, quotes,
// backslashes and bytes from 0x7F up become letters.
const std::vector<std::string>& plain_texts() {
  static const std::vector<std::string> t = [] {
    std::vector<std::string> v = texts();
    for (std::string& text : v) {
      for (char& c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b >= 0x7F || c == '"' || c == '\\') c = 'e';
      }
    }
    return v;
  }();
  return t;
}

const std::vector<std::string>& texts(bool plain) {
  return plain ? plain_texts() : texts();
}

std::size_t text_bytes() {
  std::size_t n = 0;
  for (const auto& t : texts()) n += t.size();  // the plain texts are as long
  return n;
}

// Takes the buffered text and drops it, like output to /dev/null.
class NullOutput : public tab::Output {
 protected:
  void deliver(std::string_view bytes) override { benchmark::DoNotOptimize(bytes.data()); }
};

void BM_CopyTexts(benchmark::State& state) {
  std::string out;
  out.reserve(text_bytes() + 16);
  for (auto _ : state) {
    out.clear();
    for (const auto& t : texts()) out.append(t);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text_bytes()));
}
BENCHMARK(BM_CopyTexts);

// Arguments: plain texts, raw 8-bit output, line wrapping.
void BM_EscapeWriter(benchmark::State& state) {
  NullOutput out;
  tab::TextWriter writer(out, state.range(1) != 0 ? tab::HighBytes::kRaw : tab::HighBytes::kEscaped,
                         state.range(2) != 0 ? tab::LineWrap::kWrapped : tab::LineWrap::kNone);
  for (auto _ : state) {
    for (const auto& t : texts(state.range(0) != 0)) {
      writer.emit_quoted(t);
      writer.end_line();
    }
    out.flush();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text_bytes()));
}
BENCHMARK(BM_EscapeWriter)
    ->ArgNames({"plain", "raw", "wrap"})
    ->Args({1, 0, 0})
    ->Args({0, 0, 0})
    ->Args({0, 1, 0})
    ->Args({0, 0, 1});

// Scans the text for line ends only: the least a reader has to do.
void BM_ScanLines(benchmark::State& state) {
  const std::string& text = data().text;
  for (auto _ : state) {
    std::size_t lines = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while ((p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr) {
      ++lines;
      ++p;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ScanLines);

// Lines of four quoted values of the plain texts: nothing to unescape.
const std::string& plain_quoted_lines() {
  static const std::string lines = [] {
    std::string text;
    const auto& v = plain_texts();
    for (std::size_t i = 0; i < v.size(); ++i) {
      text += '"';
      text += v[i];
      text += i % 4 == 3 ? "\"\n" : "\",";
    }
    return text;
  }();
  return lines;
}

// Argument: plain quoted values, else the text of the benchmark database.
void BM_LineReader(benchmark::State& state) {
  const std::string& text = state.range(0) != 0 ? plain_quoted_lines() : data().text;
  for (auto _ : state) {
    tab::StringSource source(text);
    tab::LineReader reader(source, "input");
    std::size_t values = 0;
    while (reader.read_line()) values += reader.value_count();
    benchmark::DoNotOptimize(values);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LineReader)->ArgName("plain")->Arg(1)->Arg(0);

// Encodes every line of the text into its DATA body; the lines are read
// beforehand, so only the builder is timed.
void BM_RecordBuilder(benchmark::State& state) {
  std::vector<tab::FieldDef> fields;
  for (const auto& f : tab::bench::bench_fields()) fields.push_back(f.def());
  const std::size_t empty_text_offset = tab::empty_text_offset(fields);

  tab::StringSource source(data().text);
  tab::LineReader reader(source, "input");
  const std::vector<std::size_t> columns = tab::map_header_line(reader, fields).fields;
  std::vector<std::vector<tab::InputValue>> lines;
  std::size_t bytes = 0;
  while (reader.read_line()) {
    // The reader's values view its buffer until the next line: copied.
    std::vector<tab::InputValue>& values = lines.emplace_back(columns.size());
    for (std::size_t c = 0; c < columns.size(); ++c) {
      values[c].set_text(reader.values()[c].text(), reader.values()[c].cut_short());
      bytes += values[c].text().size();
    }
  }
  const std::vector<std::uint16_t> notes(columns.size(), 0);
  std::string body;
  for (auto _ : state) {
    tab::CategoryList categories;
    categories.close_if_empty();
    for (const auto& values : lines) {
      tab::encode_body(fields, empty_text_offset, columns, values, notes, categories, 1, body);
      benchmark::DoNotOptimize(body.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_RecordBuilder);

}  // namespace

BENCHMARK_MAIN();
