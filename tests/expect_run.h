// The whole outcome of a run of a built program, compared at once by the
// end-to-end tests: standard output, standard error and exit status.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "testsupport/run_program.h"

namespace tab::testing {

inline void expect_run(const RunResult& r, const std::string& out, const std::string& err,
                       int status) {
  EXPECT_FALSE(r.signaled) << "signal " << r.signal;
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(r.exit_status, status);
}

}  // namespace tab::testing
