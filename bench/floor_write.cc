// The floor of writing a dump's text alone:
//   floor_write BYTES
// writes BYTES bytes to standard output in writes of 256 KiB from one
// buffer; only the last write is short.
#include <memory>

#include "bench/floor_io.h"

int main(int argc, char** argv) {
  using namespace tab::bench;
  return run_floor(argc, argv, 1, "BYTES", [](const std::vector<std::string>& args) {
    const std::unique_ptr<char[]> block(new char[kFloorBlock]());
    BlockWrites out(1);
    out.add(parse_bytes(args[0]), block.get());
    out.finish(block.get());
  });
}
