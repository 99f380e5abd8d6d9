// The values of the line being read, as the line reader decodes them: their
// bytes back to back in one buffer that keeps its room from line to line,
// and where each value lies in it. Values past the first `keep` of a line
// are counted, not kept.
//
// A value keeps at most `limit` bytes; a longer one is cut short. The text
// of a value ends at its first zero byte: the reader notes where that is
// (note_zero) as it writes the byte, and the text kept ends there, no longer
// cut short. The buffer always has kSlack bytes of room past the bytes it
// holds, so that a block scan may store a whole block of up to kBlock bytes
// past the end of a value and count only what belongs to it.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace tab {

class LineValues {
 public:
  static constexpr std::size_t kBlock = 64;
  static constexpr std::size_t kSlack = 2 * kBlock;

  explicit LineValues(std::size_t limit) : limit_(limit) { grow(0, kInitialRoom); }

  // Starts a line whose first `keep` values are kept.
  void start_line(std::size_t keep) {
    keep_ = keep;
    size_ = 0;
    spans_.clear();
    count_ = 0;
    cut_short_ = false;
    start_value(0);
  }

  // Adds one byte to the value being read.
  void add(char c) {
    if (c == '\0') note_zero(size_);
    if (size_ - start_ >= limit_) {
      value_cut_short_ = true;
      return;
    }
    room(1);
    bytes_[size_++] = c;
  }
  // Appends the n bytes at `from`, none of them a zero byte; `readable`
  // bytes from `from` on may be read (n or more), so that a run of up to
  // 16 bytes is copied as one block of 16.
  void append(const char* from, std::size_t n, std::size_t readable) {
    const std::size_t left = limit_ - (size_ - start_);
    const std::size_t k = n < left ? n : left;
    room(k);
    if (k <= 16 && readable >= 16) {
      std::memcpy(bytes_.get() + size_, from, 16);
    } else {
      std::memcpy(bytes_.get() + size_, from, k);
    }
    size_ += k;
    if (n > left) value_cut_short_ = true;
  }

  // For block scans: the buffer, with kSlack bytes of room past `written`
  // (where the next byte of the value goes); the pointer is valid until
  // the next call that writes.
  char* room_at(std::size_t written) { return room_at(written, 0); }
  // The same, with room for `more` bytes past `written` before the slack.
  char* room_at(std::size_t written, std::size_t more) {
    if (capacity_ - written < more + kSlack) grow(written, written + more);
    return bytes_.get();
  }
  // The place where the next byte goes.
  std::size_t size() const { return size_; }
  // After a block scan wrote up to `written`: takes that as the size, cut
  // to the value's limit.
  void set_size(std::size_t written) { size_ = cap(written); }
  // A value that has grown to `written` past its limit is cut back to it;
  // returns the place where the next byte goes.
  std::size_t cap(std::size_t written) {
    if (written - start_ > limit_) {
      value_cut_short_ = true;
      return start_ + limit_;
    }
    return written;
  }
  // The value being read has a zero byte at `at` (the place it is written).
  void note_zero(std::size_t at) {
    if (zero_ == kNone) zero_ = at - start_;
  }

  // Ends the value being read at `written` (its bytes up to there) and
  // starts the next; returns where the next value's bytes go.
  std::size_t end_value(std::size_t written) {
    written = cap(written);
    if (count_ < keep_) {
      Span s{start_, written - start_, value_cut_short_};
      if (zero_ < s.size) {
        s.size = zero_;
        s.cut_short = false;
      }
      spans_.push_back(s);
      cut_short_ = cut_short_ || s.cut_short;
      written = s.start + s.size;
    } else {
      cut_short_ = cut_short_ || value_cut_short_;
      written = start_;
    }
    ++count_;
    start_value(written);
    return written;
  }
  void end_value() { size_ = end_value(size_); }

  // For block scans, which end values by end_value(written) only where it
  // returns `written` itself: where the value being read began, the bytes
  // a value keeps, and how many values may end so before one would be
  // dropped or cut back (none while the value being read has a zero byte).
  std::size_t value_start() const { return start_; }
  std::size_t limit() const { return limit_; }
  std::size_t ends_left() const { return zero_ != kNone || count_ >= keep_ ? 0 : keep_ - count_; }

  // The values ended on this line: all of them, and the first `keep` kept.
  std::size_t count() const { return count_; }
  std::size_t kept() const { return spans_.size(); }
  std::string_view text(std::size_t i) const {
    return {bytes_.get() + spans_[i].start, spans_[i].size};
  }
  bool cut_short(std::size_t i) const { return spans_[i].cut_short; }
  // Whether any value of the line, also one not kept, was cut short.
  bool line_cut_short() const { return cut_short_; }

 private:
  static constexpr std::size_t kInitialRoom = 16384;
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  struct Span {
    std::size_t start;
    std::size_t size;
    bool cut_short;
  };

  void start_value(std::size_t at) {
    start_ = at;
    zero_ = kNone;
    value_cut_short_ = false;
  }
  void room(std::size_t n) {
    if (capacity_ - size_ < n + kSlack) grow(size_, size_ + n);
  }
  // Room for `needed` bytes and the slack, at least twice the room before;
  // the first `used` bytes are kept.
  void grow(std::size_t used, std::size_t needed) {
    std::size_t capacity = capacity_ * 2 > needed + kSlack ? capacity_ * 2 : needed + kSlack;
    std::unique_ptr<char[]> bytes(new char[capacity]);
    if (used > 0) std::memcpy(bytes.get(), bytes_.get(), used);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
  }

  std::size_t limit_;
  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
  std::vector<Span> spans_;
  std::size_t keep_ = 0;
  std::size_t count_ = 0;
  bool cut_short_ = false;
  // The value being read.
  std::size_t start_ = 0;
  std::size_t zero_ = kNone;
  bool value_cut_short_ = false;
};

}  // namespace tab
