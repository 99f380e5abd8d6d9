// The message a call fails with, for tests that compare whole messages.
#pragma once

#include <string>
#include <utility>

#include "format/error.h"

namespace tab::testsupport {

// The message of the tab::Error that `call()` throws, or "" when it
// returns.
template <typename Call>
std::string error_of(Call&& call) {
  try {
    std::forward<Call>(call)();
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

}  // namespace tab::testsupport
