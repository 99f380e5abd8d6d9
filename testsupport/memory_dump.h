// A dump run in memory: the database's bytes in, what the dump wrote out.
#pragma once

#include <string>
#include <string_view>

#include "dumper/spill_run.h"
#include "testsupport/error_of.h"
#include "testsupport/memory_io.h"

namespace tab::testsupport {

struct MemoryDump {
  std::string out;       // the dump's standard output
  std::string warnings;  // its warnings (options.warnings on)
  std::string error;     // the fatal message; empty after a complete dump
};

inline MemoryDump dump_in_memory(const DumpOptions& options, std::string_view database) {
  MemoryFile file(database);
  StringOutput out, warn;
  MemoryDump d;
  d.error = error_of([&] { dump_database(options, file, out, warn); });
  d.out = out.text();
  d.warnings = warn.text();
  return d;
}

}  // namespace tab::testsupport
