/*
 * Paces output against input and wraps the system calls so that a failure is thrown as an Error,
 * which run_floor turns into a message and status 1. A caller passes the size of each read to
 * OutputPace and the bytes due to BlockWrites, then adds rest() and calls finish(). Only the
 * amounts count: what is written is whatever the caller's block holds.
 */
#include "bench/floor_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "format/error.h"

namespace tab::bench {

// With 1000 bytes in and 300 out, reading 400 makes 120 due, and 400 more another 120. Input past
// the stated size is ignored. With an input size of 0 nothing falls due here and rest() gives it
// all.
std::uint64_t OutputPace::due_after(std::size_t n) {
  read_ = std::min(input_, read_ + n);
  // In long double: read_ * total_ may pass 64 bits for large files.
  const auto due = static_cast<std::uint64_t>(static_cast<long double>(read_) * total_ /
                                              static_cast<long double>(input_ ? input_ : 1));
  // read_ never shrinks, so due doesn't fall below given_ and the difference can't wrap.
  const std::uint64_t now = std::min(due, total_) - given_;
  given_ += now;
  return now;
}

// The block must hold kFloorBlock bytes however short the last read was. It is written again for
// each whole block pending: 600 KiB makes two writes and leaves 88 KiB.
void BlockWrites::add(std::uint64_t due, const char* block) {
  pending_ += due;
  for (; pending_ >= kFloorBlock; pending_ -= kFloorBlock) {
    write_bytes(fd_, std::string_view(block, kFloorBlock));
  }
}

void BlockWrites::finish(const char* block) {
  add(0, block);
  if (pending_ > 0) write_bytes(fd_, std::string_view(block, pending_));
  pending_ = 0;
}

// A single read may return less than asked, so it repeats until n bytes or the end; 0 therefore
// means the end to a caller's loop.
std::size_t read_block(int fd, char* buf, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r = ::read(fd, buf + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) throw Error(with_system_error("read", errno));
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return done;
}

std::size_t read_block_at(int fd, std::uint64_t offset, char* buf, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r = ::pread(fd, buf + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) throw Error(with_system_error("pread", errno));
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return done;
}

void write_bytes(int fd, std::string_view bytes) {
  if (const int e = write_all(fd, bytes); e != 0) throw Error(with_system_error("write", e));
}

Fd open_input(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) throw Error(with_system_error("can't open " + path, errno));
  return fd;
}

std::uint64_t file_size(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) throw Error(with_system_error("can't stat " + path, errno));
  return static_cast<std::uint64_t>(st.st_size);
}

std::uint64_t parse_bytes(const std::string& arg) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long n = std::strtoull(arg.c_str(), &end, 10);
  // strtoull reports nothing for an empty string, hence the separate test. errno is cleared
  // beforehand so that only this call's overflow shows.
  if (arg.empty() || errno != 0 || *end != '\0')
    throw Error("expected a count of bytes, not '" + arg + "'");
  return n;
}

// count leaves out the program's name. Exceptions other than Error pass through.
int run_floor(int argc, char** argv, std::size_t count, const char* usage,
              const std::function<void(const std::vector<std::string>&)>& body) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() != count) {
    std::fprintf(stderr, "usage: %s %s\n", argv[0], usage);
    return 1;
  }
  try {
    body(args);
  } catch (const Error& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}

}  // namespace tab::bench
