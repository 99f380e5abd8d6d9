// What the end-to-end tests of the built programs share: the whole outcome
// of a run compared at once (standard output, standard error and exit
// status), and the built tabspill run on a database written to a file.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/db_builder.h"
#include "testsupport/run_program.h"

namespace tab::testsupport {

inline void expect_run(const RunResult& r, const std::string& out, const std::string& err,
                       int status) {
  EXPECT_FALSE(r.signaled) << "signal " << r.signal;
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(r.exit_status, status);
}

// The built tabspill on `args`; the built tabfill on `args` with `input`
// on standard input.
inline RunResult spill(const std::vector<std::string>& args) {
  return run_program(TABSPILL_BIN, args);
}
inline RunResult fill(const std::vector<std::string>& args, const std::string& input) {
  return run_program_on(TABFILL_BIN, args, input);
}

// The last line of a check: "tabfill(N): R records would be loaded, K
// lines refused".
inline std::string check_summary(long line, int records, int refused) {
  return "tabfill(" + std::to_string(line) + "): " + std::to_string(records) +
         (records == 1 ? " record" : " records") + " would be loaded, " + std::to_string(refused) +
         (refused == 1 ? " line" : " lines") + " refused\n";
}

// Writes the database bytes to a file of its own directory and runs the
// built tabspill with `args` and that file's name.
struct Spill {
  TempDir dir;
  std::string db_path = dir.file("db.dat");

  RunResult run(const std::string& db, std::vector<std::string> args,
                const RunOptions& options = {}) {
    write_file(db_path, db);
    args.push_back(db_path);
    return run_program(TABSPILL_BIN, args, options);
  }
  // The fatal message about the database, which names it.
  std::string about_db(const std::string& text) const {
    return "tabspill: " + text + ": " + db_path + "\n";
  }
};

}  // namespace tab::testsupport
