/*
 * Recognises --help and --version and writes the text they ask for; the version line is put
 * together from the TAB_VERSION macro.
 */
#include "common/program_info.h"

#ifndef TAB_VERSION
#error "TAB_VERSION must be defined by the build"
#endif

namespace tab {

InfoRequest info_request(std::string_view arg) {
  if (arg == "--help") return InfoRequest::kHelp;
  if (arg == "--version") return InfoRequest::kVersion;
  return InfoRequest::kNone;
}

std::string_view tools_version() {
  return TAB_VERSION;
}

std::string version_text(std::string_view program) {
  return std::string(program) + " " + std::string(tools_version()) + "\n";
}

void write_info(InfoRequest request, std::string_view help, std::string_view program, Output& out) {
  if (request == InfoRequest::kHelp) {
    out.write(help);
  } else if (request == InfoRequest::kVersion) {
    out.write(version_text(program));
  }
  // Reached for kNone too: nothing is added then, but text already waiting in out is still handed
  // on.
  out.flush();
}

}  // namespace tab
