#include "loader/line_reader.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "format/text_format.h"
#include "loader/messages.h"

namespace tab {

namespace {

// The length of the run of ordinary value bytes at the front of `rest`:
// bytes other than LF, CR, the quote, the comma and the backslash.
std::size_t ordinary_run(std::string_view rest) {
  const char* p = rest.data();
  const std::size_t n = rest.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i quote = _mm_set1_epi8(kQuote);
  const __m128i comma = _mm_set1_epi8(kSeparator);
  const __m128i escape = _mm_set1_epi8(kEscape);
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i line_end = _mm_or_si128(_mm_cmpeq_epi8(x, lf), _mm_cmpeq_epi8(x, cr));
    const __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, comma));
    const __m128i stop = _mm_or_si128(_mm_or_si128(line_end, marks), _mm_cmpeq_epi8(x, escape));
    if (int mask = _mm_movemask_epi8(stop); mask != 0) {
      return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
    }
  }
#endif
  for (; i < n; ++i) {
    char r = p[i];
    if (r == '\n' || r == '\r' || r == kQuote || r == kSeparator || r == kEscape) break;
  }
  return i;
}

}  // namespace

LineReader::LineReader(ByteSource& source, std::string label)
    : in_(source), label_(std::move(label)) {}

void LineReader::read_failed() {
  loader_fail_errno(line_, "can't read " + label_, in_.error());
}

void LineReader::add(char c) {
  if (current_.size() <= kMaxValueBytes) current_.push_back(c);
}

void LineReader::end_value() {
  if (count_ < limit_) {
    // The text of a value ends at its first zero byte.
    std::size_t zero = current_.find('\0');
    if (zero != std::string::npos) current_.resize(zero);
    if (values_.size() <= count_) values_.emplace_back();
    values_[count_].swap(current_);
  }
  current_.clear();
  ++count_;
}

void LineReader::read_escape() {
  int d = next();
  if (d == InputBuffer::kEnd) return;  // the value ends with the input
  switch (d) {
    case '\n':
      ++line_;
      return;
    case '\r':
      next();
      ++line_;
      return;
    case 'n':
      add('\n');
      return;
    case 'r':
      add('\r');
      return;
    case 'x': {
      int h1 = next();
      int h2 = h1 == InputBuffer::kEnd ? InputBuffer::kEnd : next();
      if (h1 == InputBuffer::kEnd || h2 == InputBuffer::kEnd) return;
      auto v1 = hex_digit_value(static_cast<char>(h1));
      auto v2 = hex_digit_value(static_cast<char>(h2));
      if (!v1 || !v2) {
        std::string text = "\\x";
        text.push_back(static_cast<char>(h1));
        text.push_back(static_cast<char>(h2));
        // The line end of this line is not counted yet.
        loader_fail(line_ + 1, text + " is not a valid escape");
      }
      add(static_cast<char>(16 * *v1 + *v2));
      return;
    }
    default:
      if (d >= '0' && d <= '7') {
        int o1 = next();
        int o2 = o1 == InputBuffer::kEnd ? InputBuffer::kEnd : next();
        if (o1 == InputBuffer::kEnd || o2 == InputBuffer::kEnd) return;
        add(static_cast<char>(
            octal_escape_byte(static_cast<char>(d), static_cast<char>(o1), static_cast<char>(o2))));
        return;
      }
      add(static_cast<char>(d));
  }
}

bool LineReader::read_line() {
  count_ = 0;
  current_.clear();
  int c;
  // Between records: blank lines, lone CRs and comment lines.
  for (;;) {
    c = next();
    if (c == '\n') {
      ++line_;
    } else if (c == '\r') {
    } else if (c == kCommentStart) {
      do c = next();
      while (c != '\n' && c != InputBuffer::kEnd);
      ++line_;
    } else {
      break;
    }
  }
  if (c == InputBuffer::kEnd) return false;

  bool quoting = false;
  for (;;) {
    if (c == InputBuffer::kEnd || c == '\n' || c == '\r') {
      // A last line without its line feed ends as if it were there.
      if (c == '\r') next();
      ++line_;
      if (quoting) loader_fail(line_, "unmatched \" marks");
      end_value();
      break;
    }
    switch (c) {
      case kQuote:
        quoting = !quoting;
        break;
      case kSeparator:
        if (quoting) {
          add(kSeparator);
        } else {
          end_value();
        }
        break;
      case kEscape:
        read_escape();
        break;
      default: {
        add(static_cast<char>(c));
        // Take the run of ordinary bytes that follows in one step.
        std::string_view rest = in_.buffered();
        std::size_t n = ordinary_run(rest);
        if (n > 0) {
          std::size_t room =
              current_.size() <= kMaxValueBytes ? kMaxValueBytes + 1 - current_.size() : 0;
          current_.append(rest.data(), n < room ? n : room);
          in_.skip(n);
        }
      }
    }
    c = next();
  }
  // The line is done: the byte after it starts the next call.
  c = next();
  if (c != InputBuffer::kEnd) in_.unget();
  return true;
}

}  // namespace tab
