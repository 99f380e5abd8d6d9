// Fuzz target: the loader's copy pass and finishing on arbitrary database
// bytes. The first input byte chooses append mode (bit 0); the rest is the
// database file.
//
// A database the loader refuses gives one of its messages and stays as it
// was. A database it takes gives a new file whose records, index table,
// type first table and header agree (check_written_database) and which the
// dumper reads without a fatal error; without append mode it holds no
// DATA record, so its dump is the header line alone. tabspill --info finds
// no reason to refuse a database the loader takes, and in append mode the
// index entries it counts are those of the new file.
// The dumper reads the database itself without a fatal error too: a file
// the dump finds cut short or damaged is not loaded.
//
// A check passes exactly where the load succeeds, and otherwise begins
// with the load's message: of the header line of the new file's dump for a
// database the loader takes, of no input for one it refuses.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dumper/database_survey.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tab;
  if (size == 0) return 0;
  const bool append = (data[0] & 1) != 0;
  const std::string_view db(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string path = fuzz::scratch_dir() + "/db.dat";
  testsupport::write_file(path, db);

  const fuzz::Loaded copied = fuzz::copy_and_finish(path, append);
  FUZZ_REQUIRE(testsupport::read_file(path) == db);
  std::string header_line;
  if (copied.error.empty()) {
    fuzz::check_written_database(copied.db, db);
    const DatabaseSurvey survey = fuzz::survey(db);
    FUZZ_REQUIRE(survey.database_refusals.empty());
    if (append) {
      FUZZ_REQUIRE(survey.index_entries.total() == DatabaseHeader::from(copied.db).index_count());
    }
    const fuzz::Dumped d = fuzz::dump(copied.db);
    FUZZ_REQUIRE(d.error.empty());
    if (!append) FUZZ_REQUIRE(d.text.find('\n') == d.text.size() - 1);
    FUZZ_REQUIRE(fuzz::dump(db).error.empty());
    header_line = d.text.substr(0, d.text.find('\n') + 1);
  }

  const fuzz::Loaded loaded = fuzz::load(path, header_line, append);
  const fuzz::Checked checked = fuzz::check(path, header_line, append);
  FUZZ_REQUIRE(testsupport::read_file(path) == db);
  FUZZ_REQUIRE(checked.passed == loaded.error.empty());
  if (!loaded.error.empty()) FUZZ_REQUIRE(checked.first_message == printable_text(loaded.error));
  return 0;
}
