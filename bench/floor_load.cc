// The floor of a durable load, the durable copy in one process:
//   floor_load TEXT BYTES TARGET
// makes the system calls of `tabfill -n` with nothing between them: reads
// TEXT with read(2) in blocks of 256 KiB, writes BYTES bytes (the size of
// the loaded database) into the new file TARGET.new in writes of 256 KiB
// from the block read, as they fall due, puts it on disk (fsync), and
// swaps it in as tabfill does: the old TARGET linked to TARGET.bak.tmp,
// TARGET.new renamed over TARGET, the directory synced, TARGET.bak.tmp
// removed and the directory synced again. TARGET must exist; it ends up
// holding the bytes of TEXT, so it is a file of its own, not a database
// that a program reads.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "bench/floor_io.h"
#include "format/error.h"

namespace {

void check(int result, const std::string& what) {
  if (result != 0) throw tab::Error(tab::with_system_error(what, errno));
}

void sync_directory(const std::string& dir) {
  tab::Fd fd(::open(dir.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY));
  if (!fd.valid()) throw tab::Error(tab::with_system_error("can't open " + dir, errno));
  check(::fsync(fd.get()), "fsync " + dir);
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tab::bench;
  return run_floor(argc, argv, 3, "TEXT BYTES TARGET", [](const std::vector<std::string>& args) {
    const std::string& target = args[2];
    const std::string new_file = target + ".new";
    const std::string backup = target + ".bak.tmp";
    const tab::Fd text = open_input(args[0]);
    OutputPace pace(file_size(args[0]), parse_bytes(args[1]));
    tab::Fd out(::open(new_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!out.valid()) throw tab::Error(tab::with_system_error("can't create " + new_file, errno));
    BlockWrites writes(out.get());
    const std::unique_ptr<char[]> block(new char[kFloorBlock]());
    while (const std::size_t n = read_block(text.get(), block.get(), kFloorBlock)) {
      writes.add(pace.due_after(n), block.get());
    }
    writes.add(pace.rest(), block.get());
    writes.finish(block.get());
    check(::fsync(out.get()), "fsync " + new_file);
    check(out.close(), "close " + new_file);
    if (::unlink(backup.c_str()) != 0 && errno != ENOENT) check(-1, "unlink " + backup);
    check(::link(target.c_str(), backup.c_str()), "link " + target);
    check(::rename(new_file.c_str(), target.c_str()), "rename " + new_file);
    sync_directory(directory_of(target));
    check(::unlink(backup.c_str()), "unlink " + backup);
    sync_directory(directory_of(target));
  });
}
