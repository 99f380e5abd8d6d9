// The floor of a dump that reads its database as tabspill does:
//   floor_window plain|copy DB BYTES
// two passes over DB through one window of 256 KiB with pread(2), as the
// field pass and the record pass read it; during the second, BYTES bytes
// (the size of the dump) go to standard output in writes of 256 KiB as
// they fall due. plain: each write straight from the window. copy: every
// byte of output copied from the window into the programs' own output
// buffer (common/output.h) first, which writes it out as a dump's does.
#include <algorithm>
#include <memory>

#include "bench/floor_io.h"
#include "common/output.h"
#include "format/error.h"

namespace {

using namespace tab::bench;

// One pass over the file; `window_read` is called with each window.
template <typename F>
void pass(int fd, std::uint64_t size, char* window, F window_read) {
  for (std::uint64_t offset = 0; offset < size; offset += kFloorBlock) {
    const std::size_t n = read_block_at(fd, offset, window, kFloorBlock);
    if (n == 0) throw tab::Error("the file was cut short while it was read");
    window_read(n);
  }
}

// Copies `due` bytes from the first `n` of the window into `out`, going
// round the window when more are due than it holds.
void copy_out(tab::Output& out, const char* window, std::size_t n, std::uint64_t due) {
  while (due > 0) {
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(due, n));
    out.write(std::string_view(window, piece));
    due -= piece;
  }
}

}  // namespace

int main(int argc, char** argv) {
  return run_floor(argc, argv, 3, "plain|copy DB BYTES", [](const std::vector<std::string>& args) {
    if (args[0] != "plain" && args[0] != "copy")
      throw tab::Error("expected plain or copy, not '" + args[0] + "'");
    const bool copy = args[0] == "copy";
    const tab::Fd db = open_input(args[1]);
    const std::uint64_t size = file_size(args[1]);
    OutputPace pace(size, parse_bytes(args[2]));
    const std::unique_ptr<char[]> window(new char[kFloorBlock]());
    pass(db.get(), size, window.get(), [](std::size_t) {});
    if (copy) {
      tab::FdOutput out(1, "can't write to standard output", tab::PipeCapacity::kWidened);
      pass(db.get(), size, window.get(),
           [&](std::size_t n) { copy_out(out, window.get(), n, pace.due_after(n)); });
      copy_out(out, window.get(), kFloorBlock, pace.rest());
      out.flush();
    } else {
      BlockWrites out(1);
      pass(db.get(), size, window.get(),
           [&](std::size_t n) { out.add(pace.due_after(n), window.get()); });
      out.add(pace.rest(), window.get());
      out.finish(window.get());
    }
  });
}
