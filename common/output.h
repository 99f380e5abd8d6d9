// Buffered output of the programs: the dump, help texts and warnings. Text
// collects in a buffer and leaves in writes of exactly kBlockSize bytes,
// each starting at a multiple of kBlockSize of the output (what passes the
// block moves to the front of the buffer), so that a file's pages and a
// pipe's buffers are filled whole; only the last write of a run, or one
// that a flush asks for, is shorter. Every write is checked, so a run is
// never reported as complete when its text did not all reach the output.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace tab {

class Output {
 public:
  Output() : buffer_(new char[kBufferSize]) {}
  virtual ~Output() = default;

  // The common case, a piece that stays inside the block, is a copy and
  // nothing else.
  void write(std::string_view s) {
    if (used_ + s.size() <= kBlockSize) {
      std::copy_n(s.data(), s.size(), buffer_.get() + used_);
      used_ += s.size();
    } else {
      write_through(s);
    }
  }
  // Room for writing up to n bytes (n at most kMaxRoom) in place in the
  // buffer; commit(m) then keeps the first m of them.
  char* room([[maybe_unused]] std::size_t n) {
    if (used_ >= kBlockSize) write_block();
    return buffer_.get() + used_;
  }
  void commit(std::size_t n) { used_ += n; }
  void put(char c) {
    if (used_ >= kBlockSize) write_block();
    buffer_[used_++] = c;
  }
  // Hands the buffered text on, whole blocks first; throws tab::Error when
  // that fails.
  void flush() {
    if (used_ >= kBlockSize) write_block();
    if (used_ == 0) return;
    deliver(std::string_view(buffer_.get(), used_));
    used_ = 0;
  }

  static constexpr std::size_t kBlockSize = 256 * 1024;
  static constexpr std::size_t kMaxRoom = 128 * 1024;

 protected:
  virtual void deliver(std::string_view bytes) = 0;

 private:
  // The block, and room for kMaxRoom bytes past it: room() leaves less
  // than a block in the buffer.
  static constexpr std::size_t kBufferSize = kBlockSize + kMaxRoom;
  static_assert(kMaxRoom < kBlockSize, "what passes a block fits in front of the next one");

  // Hands the first block on and moves what follows it to the front.
  // Expects used_ >= kBlockSize; leaves used_ < kBlockSize.
  void write_block() {
    deliver(std::string_view(buffer_.get(), kBlockSize));
    used_ -= kBlockSize;
    std::memmove(buffer_.get(), buffer_.get() + kBlockSize, used_);
  }

  // Fills the block, hands it on, and goes on with the rest.
  void write_through(std::string_view s) {
    while (!s.empty()) {
      if (used_ >= kBlockSize) write_block();
      const std::size_t n = std::min(s.size(), kBlockSize - used_);
      std::copy_n(s.data(), n, buffer_.get() + used_);
      used_ += n;
      s.remove_prefix(n);
    }
  }

  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;  // at most kBufferSize
};

// Whether an FdOutput widens a pipe it writes to (widen_pipe, common/fd.h)
// to kWidePipe bytes, four blocks: the output of a dump does, so that a
// block goes in whole while the reader is busy, and the reader is woken
// once a block instead of at every 64 KiB. 1 MiB is also the most that an
// unprivileged user may ask for by default (/proc/sys/fs/pipe-max-size).
enum class PipeCapacity { kAsItIs, kWidened };
constexpr int kWidePipe = 4 * Output::kBlockSize;

// Writes to a file descriptor it does not own. A failed write throws
// tab::Error with "<failure>: <system error>", `failure` being the
// program's whole message, e.g. "tabspill: can't write to standard output".
class FdOutput : public Output {
 public:
  FdOutput(int fd, std::string failure, PipeCapacity pipe = PipeCapacity::kAsItIs);

 protected:
  void deliver(std::string_view bytes) override;

 private:
  int fd_;
  std::string failure_;
};

// Takes text and drops it: where the warnings of a quiet run go.
class DiscardedOutput : public Output {
 protected:
  void deliver(std::string_view /*bytes*/) override {}
};

}  // namespace tab
