// Fault injection for end-to-end tests, loaded into a program under test
// with LD_PRELOAD; never linked into the programs. It counts the calls of
// open, write, fsync, close, rename, link, unlink, the setting or
// removing of an extended attribute (and their variants: openat, creat,
// pwrite, writev, fdatasync, renameat, linkat, unlinkat; "xattr" is
// fsetxattr, setxattr, fremovexattr, removexattr) and the setting of a
// pipe's capacity ("pipe_size": fcntl F_SETPIPE_SZ; other fcntl calls pass
// uncounted), and can make one of them fail.
//
// Environment:
//   TABFAULT_FAIL=N     the Nth counted call (from 1) fails and does nothing
//   TABFAULT_ERRNO=E    its errno: EIO (default), ENOSPC or EACCES, or a number
//   TABFAULT_ACTION=kill  instead of failing, the process kills itself with
//                       SIGKILL just before the Nth call: a crash at that point
//   TABFAULT_ONLY=a,b   count only these calls (names as above; "open" also
//                       covers openat and creat, "write" pwrite and writev,
//                       and so on)
//   TABFAULT_NO_LINKS=E every link and linkat fails with errno E (EPERM or
//                       EXDEV, or a number), as under fs.protected_hardlinks
//                       or on a file system without hard links; the calls
//                       are still counted, and the Nth may be one of them
//   TABFAULT_LOG=path   append one line per counted call: "<n> <call>", for
//                       a write also its descriptor and byte count ("<n>
//                       write <fd> <bytes>"), and " FAILED" for the one that
//                       failed. The line count is the number of calls, so
//                       one run in log mode tells a test how many faults to
//                       try.
//
// The log is written with raw system calls, so it neither counts nor fails
// itself, and it is complete even when the program ends by _exit or a
// signal.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>

namespace {

enum Call { kOpen, kWrite, kFsync, kClose, kRename, kLink, kUnlink, kXattr, kPipeSize, kCallCount };
const char* const kCallNames[kCallCount] = {"open", "write",  "fsync", "close",    "rename",
                                            "link", "unlink", "xattr", "pipe_size"};

struct Config {
  bool ready = false;
  long fail_at = 0;  // 0: never
  int error = EIO;
  bool kill = false;
  bool counted[kCallCount] = {true, true, true, true, true, true, true, true, true};
  int log_fd = -1;
  int link_error = 0;  // 0: links work
};

Config config;
std::atomic<long> calls{0};

int parse_errno(const char* s) {
  if (s == nullptr || *s == '\0') return EIO;
  if (strcmp(s, "EIO") == 0) return EIO;
  if (strcmp(s, "ENOSPC") == 0) return ENOSPC;
  if (strcmp(s, "EACCES") == 0) return EACCES;
  if (strcmp(s, "EPERM") == 0) return EPERM;
  if (strcmp(s, "EXDEV") == 0) return EXDEV;
  int v = atoi(s);
  return v > 0 ? v : EIO;
}

void raw_write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    long w = syscall(SYS_write, fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

void setup() {
  if (config.ready) return;
  config.ready = true;
  if (const char* s = getenv("TABFAULT_FAIL")) config.fail_at = atol(s);
  config.error = parse_errno(getenv("TABFAULT_ERRNO"));
  if (const char* l = getenv("TABFAULT_NO_LINKS"); l != nullptr && *l != '\0') {
    config.link_error = parse_errno(l);
  }
  if (const char* a = getenv("TABFAULT_ACTION")) config.kill = strcmp(a, "kill") == 0;
  if (const char* only = getenv("TABFAULT_ONLY"); only != nullptr && *only != '\0') {
    for (bool& c : config.counted) c = false;
    for (int c = 0; c < kCallCount; ++c) {
      const size_t len = strlen(kCallNames[c]);
      for (const char* p = only; *p != '\0';) {
        const char* end = strchr(p, ',');
        const size_t n = end ? static_cast<size_t>(end - p) : strlen(p);
        if (n == len && strncmp(p, kCallNames[c], n) == 0) config.counted[c] = true;
        p += n;
        if (*p == ',') ++p;
      }
    }
  }
  if (const char* log = getenv("TABFAULT_LOG"); log != nullptr && *log != '\0') {
    config.log_fd = static_cast<int>(
        syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    // Keep the log out of the way of descriptors the program counts on.
    if (config.log_fd >= 0 && config.log_fd < 100) {
      int high = static_cast<int>(syscall(SYS_fcntl, config.log_fd, F_DUPFD_CLOEXEC, 100));
      if (high >= 0) {
        syscall(SYS_close, config.log_fd);
        config.log_fd = high;
      }
    }
  }
}

__attribute__((constructor)) void init() {
  setup();
}

// The bytes a write hands over, for the log.
struct Written {
  int fd;
  size_t bytes;
};

// True when this call is to fail; logs the call (and for a write what it
// writes).
bool should_fail(Call c, const Written* written = nullptr) {
  setup();
  if (!config.counted[c]) return false;
  const long n = ++calls;
  const bool fail = n == config.fail_at;
  if (config.log_fd >= 0) {
    char line[96];
    char what[48] = "";
    if (written != nullptr) snprintf(what, sizeof what, " %d %zu", written->fd, written->bytes);
    const char* mark = !fail ? "" : config.kill ? " KILLED" : " FAILED";
    int len = snprintf(line, sizeof line, "%ld %s%s%s\n", n, kCallNames[c], what, mark);
    if (len > 0) raw_write_all(config.log_fd, line, static_cast<size_t>(len));
  }
  if (fail && config.kill) syscall(SYS_kill, syscall(SYS_getpid), SIGKILL);
  if (fail) errno = config.error;
  return fail;
}

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool takes_mode(int flags) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

}  // namespace

extern "C" {

#define TAB_REAL(name, type) static const auto real = next<type>(#name)

// The mode argument of an open call, present only when the flags create a
// file; va_start must run in the interposed function itself.
#define TAB_MODE_ARG(flags)                      \
  mode_t mode = 0;                               \
  if (takes_mode(flags)) {                       \
    va_list ap;                                  \
    va_start(ap, flags);                         \
    mode = static_cast<mode_t>(va_arg(ap, int)); \
    va_end(ap);                                  \
  }

int open(const char* path, int flags, ...) {
  TAB_MODE_ARG(flags);
  TAB_REAL(open, int (*)(const char*, int, ...));
  if (should_fail(kOpen)) return -1;
  return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  TAB_MODE_ARG(flags);
  TAB_REAL(open64, int (*)(const char*, int, ...));
  if (should_fail(kOpen)) return -1;
  return real(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
  TAB_MODE_ARG(flags);
  TAB_REAL(openat, int (*)(int, const char*, int, ...));
  if (should_fail(kOpen)) return -1;
  return real(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  TAB_MODE_ARG(flags);
  TAB_REAL(openat64, int (*)(int, const char*, int, ...));
  if (should_fail(kOpen)) return -1;
  return real(dirfd, path, flags, mode);
}

int creat(const char* path, mode_t mode) {
  TAB_REAL(creat, int (*)(const char*, mode_t));
  if (should_fail(kOpen)) return -1;
  return real(path, mode);
}

int creat64(const char* path, mode_t mode) {
  TAB_REAL(creat64, int (*)(const char*, mode_t));
  if (should_fail(kOpen)) return -1;
  return real(path, mode);
}

ssize_t write(int fd, const void* buf, size_t n) {
  TAB_REAL(write, ssize_t(*)(int, const void*, size_t));
  const Written written = {fd, n};
  if (should_fail(kWrite, &written)) return -1;
  return real(fd, buf, n);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset) {
  TAB_REAL(pwrite, ssize_t(*)(int, const void*, size_t, off_t));
  const Written written = {fd, n};
  if (should_fail(kWrite, &written)) return -1;
  return real(fd, buf, n, offset);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off_t offset) {
  TAB_REAL(pwrite64, ssize_t(*)(int, const void*, size_t, off_t));
  const Written written = {fd, n};
  if (should_fail(kWrite, &written)) return -1;
  return real(fd, buf, n, offset);
}

ssize_t writev(int fd, const struct iovec* iov, int count) {
  TAB_REAL(writev, ssize_t(*)(int, const struct iovec*, int));
  Written written = {fd, 0};
  for (int i = 0; i < count; ++i) written.bytes += iov[i].iov_len;
  if (should_fail(kWrite, &written)) return -1;
  return real(fd, iov, count);
}

int fsync(int fd) {
  TAB_REAL(fsync, int (*)(int));
  if (should_fail(kFsync)) return -1;
  return real(fd);
}

int fdatasync(int fd) {
  TAB_REAL(fdatasync, int (*)(int));
  if (should_fail(kFsync)) return -1;
  return real(fd);
}

int close(int fd) {
  TAB_REAL(close, int (*)(int));
  // A failed close still releases the descriptor, as on Linux.
  if (should_fail(kClose)) {
    int saved = errno;
    real(fd);
    errno = saved;
    return -1;
  }
  return real(fd);
}

int rename(const char* from, const char* to) {
  TAB_REAL(rename, int (*)(const char*, const char*));
  if (should_fail(kRename)) return -1;
  return real(from, to);
}

int renameat(int fromdir, const char* from, int todir, const char* to) {
  TAB_REAL(renameat, int (*)(int, const char*, int, const char*));
  if (should_fail(kRename)) return -1;
  return real(fromdir, from, todir, to);
}

int renameat2(int fromdir, const char* from, int todir, const char* to, unsigned flags) {
  TAB_REAL(renameat2, int (*)(int, const char*, int, const char*, unsigned));
  if (should_fail(kRename)) return -1;
  return real(fromdir, from, todir, to, flags);
}

int link(const char* from, const char* to) {
  TAB_REAL(link, int (*)(const char*, const char*));
  if (should_fail(kLink)) return -1;
  if (config.link_error != 0) {
    errno = config.link_error;
    return -1;
  }
  return real(from, to);
}

int linkat(int fromdir, const char* from, int todir, const char* to, int flags) {
  TAB_REAL(linkat, int (*)(int, const char*, int, const char*, int));
  if (should_fail(kLink)) return -1;
  if (config.link_error != 0) {
    errno = config.link_error;
    return -1;
  }
  return real(fromdir, from, todir, to, flags);
}

int unlink(const char* path) {
  TAB_REAL(unlink, int (*)(const char*));
  if (should_fail(kUnlink)) return -1;
  return real(path);
}

int unlinkat(int dirfd, const char* path, int flags) {
  TAB_REAL(unlinkat, int (*)(int, const char*, int));
  if (should_fail(kUnlink)) return -1;
  return real(dirfd, path, flags);
}

// fcntl takes one argument more or none, an int or a pointer by the
// command; it is passed on as a pointer, as the C library itself reads it.
#define TAB_FCNTL(name)                                           \
  int name(int fd, int cmd, ...) {                                \
    va_list ap;                                                   \
    va_start(ap, cmd);                                            \
    void* arg = va_arg(ap, void*);                                \
    va_end(ap);                                                   \
    TAB_REAL(name, int (*)(int, int, ...));                       \
    if (cmd == F_SETPIPE_SZ && should_fail(kPipeSize)) return -1; \
    return real(fd, cmd, arg);                                    \
  }

TAB_FCNTL(fcntl)
TAB_FCNTL(fcntl64)

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
  TAB_REAL(fsetxattr, int (*)(int, const char*, const void*, size_t, int));
  if (should_fail(kXattr)) return -1;
  return real(fd, name, value, size, flags);
}

int setxattr(const char* path, const char* name, const void* value, size_t size, int flags) {
  TAB_REAL(setxattr, int (*)(const char*, const char*, const void*, size_t, int));
  if (should_fail(kXattr)) return -1;
  return real(path, name, value, size, flags);
}

int fremovexattr(int fd, const char* name) {
  TAB_REAL(fremovexattr, int (*)(int, const char*));
  if (should_fail(kXattr)) return -1;
  return real(fd, name);
}

int removexattr(const char* path, const char* name) {
  TAB_REAL(removexattr, int (*)(const char*, const char*));
  if (should_fail(kXattr)) return -1;
  return real(path, name);
}

}  // extern "C"
