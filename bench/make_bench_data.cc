// Writes one benchmark database and its text:
//   make_bench_data [--seed S] [--all-notes] <records> <database file> <text file>
// and prints "<database bytes> <text bytes> <index entries> <notes>".
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "bench/bench_data.h"

namespace {

int usage() {
  std::fputs(
      "usage: make_bench_data [--seed S] [--all-notes] <records> <database file> <text file>\n",
      stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  tab::bench::BenchDataOptions options;
  int i = 1;
  // Options end at the first argument without a leading '-', so they must precede the three
  // operands. A "--seed" in last place has no value to take and ends in usage().
  for (; i < argc && argv[i][0] == '-'; ++i) {
    std::string a = argv[i];
    if (a == "--seed" && i + 1 < argc) {
      options.seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--all-notes") {
      options.note_on_every_record = true;
    } else {
      return usage();
    }
  }
  if (argc - i != 3) return usage();
  char* end = nullptr;
  options.records = std::strtoul(argv[i], &end, 10);
  // strtoul leaves `end` at the first character it could not read: "1300" leaves it at the
  // terminator, "13k" at the 'k', which is refused.
  if (*end != '\0') return usage();
  try {
    // Both files are complete in memory before the first write, so an exception here creates
    // neither.
    tab::bench::BenchData data = tab::bench::make_bench_data(options);
    tab::testsupport::write_file(argv[i + 1], data.database);
    tab::testsupport::write_file(argv[i + 2], data.text);
    std::printf("%zu %zu %zu %zu\n", data.database.size(), data.text.size(), data.index_entries,
                data.notes);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_bench_data: %s\n", e.what());
    return 1;
  }
  return 0;
}
