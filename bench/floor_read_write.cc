// The floor of a dump that reads its database once and writes its text:
//   floor_read_write DB BYTES
// reads DB with read(2) in blocks of 256 KiB and writes BYTES bytes (the
// size of the dump) to standard output in writes of 256 KiB from the block
// read, as they fall due; only the last write is short.
#include <memory>

#include "bench/floor_io.h"

int main(int argc, char** argv) {
  using namespace tab::bench;
  return run_floor(argc, argv, 2, "DB BYTES", [](const std::vector<std::string>& args) {
    const tab::Fd db = open_input(args[0]);
    OutputPace pace(file_size(args[0]), parse_bytes(args[1]));
    BlockWrites out(1);
    const std::unique_ptr<char[]> block(new char[kFloorBlock]());
    while (const std::size_t n = read_block(db.get(), block.get(), kFloorBlock)) {
      out.add(pace.due_after(n), block.get());
    }
    out.add(pace.rest(), block.get());
    out.finish(block.get());
  });
}
