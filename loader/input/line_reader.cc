#include "loader/input/line_reader.h"

#include "common/simd.h"
#include "format/value_text.h"
#include "loader/input/line_scan.h"
#include "loader/input/plain_bytes.h"
#include "loader/run/messages.h"

namespace tab {

LineReader::LineReader(ByteSource& source, std::string label, BlockScan scan)
    : BufferedValueReader(source, std::move(label)),
      widest_scan_(scan == BlockScan::kWidest && processor_runs_avx512()) {}

void LineReader::finish_line() {
  count_ = line_values_.count();
  line_cut_short_ = line_values_.line_cut_short();
  const std::size_t kept = line_values_.kept();
  if (values_.size() < kept) values_.resize(kept);
  for (std::size_t i = 0; i < kept; ++i) {
    values_[i].set_text_view(line_values_.text(i), line_values_.cut_short(i));
  }
  drop_skipped_values();
}

void LineReader::refuse_escape(std::string_view text) {
  // The line end of this line is not counted yet.
  loader_fail(line_ + 1, std::string(text) + " is not a valid escape");
}

void LineReader::read_escape_digits(char lead, char* digits, int count) {
  for (int i = 0; i < count; ++i) {
    int c = next();
    if (c == InputBuffer::kEnd || c == '\n' || c == '\r') {
      // The line end stays to end the line that is refused.
      if (c != InputBuffer::kEnd) in_.unget();
      refuse_escape(std::string{kEscape, lead} + std::string(digits, static_cast<std::size_t>(i)));
    }
    digits[i] = static_cast<char>(c);
  }
}

long LineReader::take_line_end(int c) {
  if (c == '\n') return 1;
  long crs = 1;
  for (;;) {
    int d = next();
    if (d == '\n') return 1;
    if (d != '\r') {
      if (d != InputBuffer::kEnd) in_.unget();
      return crs;
    }
    ++crs;
  }
}

bool LineReader::read_escape() {
  // Escapes held whole by the buffer are decoded there; the rest (line
  // ends, escapes cut by the end of the buffer) byte by byte below.
  const std::string_view rest = in_.buffered();
  if (const BufferedEscape e = buffered_escape(rest); e.kind != BufferedEscape::kNotWhole) {
    in_.skip(e.length);
    if (e.kind == BufferedEscape::kInvalid)
      refuse_escape(std::string{kEscape} + std::string(rest.substr(0, 3)));
    add(e.byte);
    return false;
  }
  int d = next();
  if (d == InputBuffer::kEnd) return false;  // the value ends with the input
  switch (d) {
    case '\n':
    case '\r': {
      // A continuation; CRs that no LF follows end the line after it.
      long ends = take_line_end(d);
      ++line_;
      if (ends == 1) return false;
      ++line_;
      pending_lines_ = ends - 2;
      return true;
    }
    case 'n':
      add('\n');
      return false;
    case 'r':
      add('\r');
      return false;
    default:
      if (numeric_escape_lead(static_cast<char>(d))) {
        const char lead = static_cast<char>(d);
        char digits[2];
        read_escape_digits(lead, digits, 2);
        auto byte = numeric_escape_byte(lead, digits[0], digits[1]);
        if (!byte) refuse_escape(std::string{kEscape, lead, digits[0], digits[1]});
        add(static_cast<char>(*byte));
        return false;
      }
      add(static_cast<char>(d));
      return false;
  }
}

int LineReader::skip_between_records(int c) {
  for (;; c = next()) {
    if (c == '\n' || c == '\r') {
      line_ += take_line_end(c);
    } else if (c == kCommentStart) {
      do c = next();
      while (c != '\n' && c != '\r' && c != InputBuffer::kEnd);
      line_ += c == InputBuffer::kEnd ? 1 : take_line_end(c);
    } else {
      return c;
    }
  }
}

bool LineReader::read_line() {
  line_ += pending_lines_;
  pending_lines_ = 0;
  count_ = 0;
  line_cut_short_ = false;
  line_values_.start_line(limit_);
  int c = next();
  if (!started_) {
    started_ = true;
    // A byte order mark before the first line is skipped; bytes that only
    // begin one are the first bytes of a value.
    const auto mark = [](std::size_t i) { return static_cast<unsigned char>(kByteOrderMark[i]); };
    std::size_t matched = 0;
    while (matched < kByteOrderMark.size() && c == mark(matched)) {
      ++matched;
      c = next();
    }
    if (matched > 0 && matched < kByteOrderMark.size()) {
      for (std::size_t i = 0; i < matched; ++i) add(static_cast<char>(mark(i)));
      return read_values(c);
    }
  }
  c = skip_between_records(c);
  if (c == InputBuffer::kEnd) return false;
  return read_values(c);
}

void LineReader::read_buffered_values(bool& quoting) {
  const std::string_view window = in_.buffered();
  const char* p = window.data();
  const char* const end = p + window.size();
#if TAB_AVX512
  // The block scan leaves what needs more than the buffer to the loop below.
  if (widest_scan_ && p != end) {
    bool doubled_quote = false;
    p = scan_line_avx512(p, end, quoting, line_values_, doubled_quote);
    if (doubled_quote) note_doubled_quote();
  }
#endif
  while (p != end) {
    // Runs between two stop bytes are often empty: no scan for them.
    if (!ends_plain_bytes(*p, quoting)) {
      const std::size_t n =
          plain_bytes(std::string_view(p, static_cast<std::size_t>(end - p)), quoting);
      line_values_.append(p, n, static_cast<std::size_t>(end - p));
      p += n;
      if (p == end) break;
    }
    if (*p == kQuote) {
      if (quoting) {
        // The byte after a quote that ends quoting tells a doubled quote.
        if (p + 1 == end) break;
        if (p[1] == kQuote) note_doubled_quote();
      }
      quoting = !quoting;
      ++p;
    } else if (*p == kSeparator) {
      // A run stops at a comma only outside quotes.
      end_value();
      ++p;
    } else if (*p == kEscape) {
      const std::string_view rest(p + 1, static_cast<std::size_t>(end - p - 1));
      const BufferedEscape e = buffered_escape(rest);
      if (e.kind == BufferedEscape::kNotWhole) break;
      p += 1 + e.length;
      if (e.kind == BufferedEscape::kInvalid) {
        in_.skip(static_cast<std::size_t>(p - window.data()));
        refuse_escape(std::string{kEscape} + std::string(rest.substr(0, 3)));
      }
      add(e.byte);
    } else if (*p == '\0') {
      add('\0');
      ++p;
    } else {
      break;  // a line end
    }
  }
  in_.skip(static_cast<std::size_t>(p - window.data()));
}

bool LineReader::read_values(int c) {
  bool quoting = false;
  in_line_ = true;
  for (;;) {
    if (c == InputBuffer::kEnd || c == '\n' || c == '\r') {
      // A last line without its line end ends as if it were there.
      if (c != InputBuffer::kEnd) pending_lines_ = take_line_end(c) - 1;
      ++line_;
      in_line_ = false;
      if (quoting) loader_fail(line_, "unmatched \" marks");
      end_value();
      break;
    }
    switch (c) {
      case kQuote:
        if (quoting) {
          const int after = next();
          if (after == kQuote) note_doubled_quote();
          if (after != InputBuffer::kEnd) in_.unget();
        }
        quoting = !quoting;
        break;
      case kEscape:
        if (read_escape()) {
          in_line_ = false;
          if (quoting) loader_fail(line_, "unmatched \" marks");
          end_value();
          finish_line();
          return true;
        }
        break;
      case kSeparator:
        if (!quoting) {
          end_value();
          break;
        }
        [[fallthrough]];
      default:
        add(static_cast<char>(c));
    }
    read_buffered_values(quoting);
    c = next();
  }
  finish_line();
  return true;
}

bool LineReader::skip_bad_line() {
  if (in_.error() != 0) return false;
  // The rest of the line is dropped as read_values() would read it: an
  // escape takes the byte after its backslash, and a backslash before a
  // line end continues the line.
  while (in_line_) {
    int c = next();
    if (c == InputBuffer::kEnd) {
      ++line_;
      in_line_ = false;
    } else if (c == '\n' || c == '\r') {
      pending_lines_ = take_line_end(c) - 1;
      ++line_;
      in_line_ = false;
    } else if (c == kEscape) {
      int d = next();
      if (d == InputBuffer::kEnd) continue;
      if (d != '\n' && d != '\r') continue;
      long ends = take_line_end(d);
      ++line_;
      if (ends > 1) {
        ++line_;
        pending_lines_ = ends - 2;
        in_line_ = false;
      }
    }
  }
  return true;
}

}  // namespace tab
