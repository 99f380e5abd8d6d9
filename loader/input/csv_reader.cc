#include "loader/input/csv_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "common/byte_scan.h"
#include "format/error.h"
#include "loader/run/messages.h"

namespace tab {

namespace {
constexpr int kQuoteByte = '"';
}  // namespace

CsvReader::CsvReader(ByteSource& source, std::string label, Charset charset, char delimiter)
    : BufferedValueReader(source, std::move(label)),
      columns_(std::move(charset)),
      delimiter_(delimiter) {}

std::optional<ValueReader::HeaderLine> CsvReader::read_header_line() {
  HeaderLine header;
  set_value_limit(kMaxHeaderColumns);
  if (read_raw()) {
    header.count = count_;
    const std::size_t kept = std::min(count_, limit_);
    for (std::size_t c = 0; c < kept; ++c) {
      header.names.push_back(columns_.name_in_set(unquoted(c), line_));
    }
  }
  set_value_limit(static_cast<std::size_t>(-1));
  return header;
}

void CsvReader::take_columns(const std::vector<FieldDef>& fields,
                             const std::vector<std::size_t>& columns) {
  columns_.set_columns(fields, columns);
}

bool CsvReader::read_line() {
  if (!read_raw()) return false;
  const std::size_t kept = std::min(count_, limit_);
  if (values_.size() < kept) values_.resize(kept);
  line_cut_short_ = false;
  for (std::size_t c = 0; c < kept; ++c) {
    // Values past the columns are only counted (the line is refused).
    if (c < columns_.column_count()) {
      // A text with doubled quotes is converted without them in one pass.
      if (!raw_[c].doubled_quotes ||
          !columns_.read_text(c, raw_[c].bytes, kQuoteByte, values_[c])) {
        columns_.read(c, unquoted(c), line_, values_[c]);
      }
      line_cut_short_ = line_cut_short_ || values_[c].cut_short();
    } else {
      values_[c].set_text(unquoted(c), false);
    }
  }
  drop_skipped_values();
  return true;
}

void CsvReader::end_value() {
  if (count_ < limit_) {
    if (copied_.size() <= count_) copied_.emplace_back();
    copied_[count_].swap(current_);
  }
  current_.clear();
  ++count_;
}

void CsvReader::take_line_end(int c) {
  if (c == '\r') {
    // CR LF counts as one line end. Another byte after a lone CR belongs to what follows and is
    // put back.
    int d = next();
    if (d != '\n' && d != InputBuffer::kEnd) in_.unget();
  }
  ++line_;
}

// Bytes that only begin like the mark are data: EF BB 41 leaves EF BB in current_ and returns 41.
// The first value is then no longer empty, so a line end after it is not taken for a blank line.
int CsvReader::skip_byte_order_mark(int c) {
  at_start_ = false;
  if (c != 0xEF) return c;
  int c2 = next();
  if (c2 != 0xBB) {
    add('\xEF');
    return c2;
  }
  int c3 = next();
  if (c3 == 0xBF) return next();
  add('\xEF');
  add('\xBB');
  return c3;
}

// After the opening quote; returns the byte after the closing quote.
int CsvReader::read_quoted() {
  bool after_line_end = false;  // the input may end in a line end of the value
  for (;;) {
    // The run up to the next quote or line end in one step.
    std::string_view rest = in_.buffered();
    std::size_t n = find_first_of_three(rest, static_cast<char>(kQuoteByte), '\r', '\n');
    if (n > 0) {
      // The inner min keeps the subtraction from wrapping. With room for 10 bytes and a run of 25,
      // 10 are kept and all 25 are skipped.
      const std::size_t room = kMaxUtf8ValueBytes - std::min(kMaxUtf8ValueBytes, current_.size());
      current_.append(rest.data(), std::min(n, room));
      in_.skip(n);
      after_line_end = false;
    }
    int c = next();
    if (c == InputBuffer::kEnd) {
      resume_ = c;
      // Input ending right after a line end has that line counted already; otherwise the
      // unfinished line is line_ + 1.
      loader_fail(after_line_end ? line_ : line_ + 1, "unmatched \" marks");
    }
    after_line_end = c == '\n' || c == '\r';
    if (c == kQuoteByte) {
      int d = next();
      // In "a""b" the second of the paired quotes arrives here and one quote is kept; any other
      // byte means the value was closed.
      if (d != kQuoteByte) return d;
      add('"');
    } else if (c == '\n' || c == '\r') {
      add(static_cast<char>(c));
      if (c == '\r') {
        int d = next();
        if (d == '\n') {
          add('\n');
        } else if (d != InputBuffer::kEnd) {
          in_.unget();
        }
      }
      ++line_;
    } else {
      // Reached when the buffered bytes ran out before a quote or line end; the next pass scans
      // what is buffered then.
      add(static_cast<char>(c));
    }
  }
}

// From the value's first byte c; returns the byte that ends it.
int CsvReader::read_unquoted(int c) {
  // An empty value, as between the commas of a,,b, ends here at once with nothing added.
  while (!ends_value(c)) {
    add(static_cast<char>(c));
    std::string_view rest = in_.buffered();
    std::size_t n = find_first_of_three(rest, delimiter_, '\r', '\n');
    if (n > 0) {
      const std::size_t room = kMaxUtf8ValueBytes - std::min(kMaxUtf8ValueBytes, current_.size());
      current_.append(rest.data(), std::min(n, room));
      in_.skip(n);
    }
    c = next();
  }
  return c;
}

bool CsvReader::read_raw() {
  if (!at_start_ && take_buffered_record()) return true;
  return read_copied_record();
}

std::string_view CsvReader::copy_unquoted(std::string_view quoted) {
  // Made at the first need (most records need none), with room for all of
  // the window's bytes.
  if (unquoted_room_ < stops_size_) {
    unquoted_room_ = stops_size_;
    unquoted_.reset(new char[unquoted_room_]);
    unquoted_used_ = 0;
  }
  char* const copy = unquoted_.get() + unquoted_used_;
  std::size_t length = 0;
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    copy[length++] = quoted[i];
    if (quoted[i] == kQuoteByte) ++i;  // the second of the two
  }
  unquoted_used_ += length;
  return {copy, length};
}

bool CsvReader::read_copied_record() {
  count_ = 0;
  current_.clear();
  int c = next();
  if (at_start_) c = skip_byte_order_mark(c);
  // Blank lines between records.
  while (current_.empty() && (c == '\n' || c == '\r')) {
    take_line_end(c);
    c = next();
  }
  if (c == InputBuffer::kEnd && current_.empty()) return false;
  in_record_ = true;
  end_record(read_values(c));
  const std::size_t kept = std::min(count_, limit_);
  if (raw_.size() < kept) raw_.resize(kept);
  for (std::size_t v = 0; v < kept; ++v) raw_[v] = {copied_[v], false};
  return true;
}

void CsvReader::find_stops() {
  const std::string_view window = in_.buffered();
  if (stops_base_ != nullptr && window.data() + window.size() == stops_base_ + stops_size_) return;
  stops_base_ = window.data();
  stops_size_ = window.size();
  stops_.resize((window.size() + 63) / 64);
  find_csv_stops(window, delimiter_, stops_.data());
}

std::size_t CsvReader::next_stop(std::uint64_t CsvStopBlock::*field, std::size_t from) const {
  std::size_t block = from / 64;
  if (block >= stops_.size()) return stops_size_;
  std::uint64_t bits = stops_[block].*field & (~std::uint64_t{0} << from % 64);
  while (bits == 0) {
    if (++block == stops_.size()) return stops_size_;
    bits = stops_[block].*field;
  }
  return block * 64 + static_cast<std::size_t>(std::countr_zero(bits));
}

std::size_t CsvReader::closing_quote(std::size_t opening, bool& doubled_quotes) const {
  // The run ends of quotes at the other parity.
  const std::uint64_t other = 0 - (stops_[opening / 64].quote_parity >> opening % 64 & 1);
  const std::size_t from = opening + 1;
  std::size_t block = from / 64;
  if (block >= stops_.size()) return stops_size_;
  std::uint64_t run_ends = stops_[block].quote_run_ends & (~std::uint64_t{0} << from % 64);
  std::uint64_t closing = run_ends & (stops_[block].quote_parity ^ other);
  std::uint64_t seen = 0;  // run ends before the closing quote
  while (closing == 0) {
    seen |= run_ends;
    if (++block == stops_.size()) return stops_size_;
    run_ends = stops_[block].quote_run_ends;
    closing = run_ends & (stops_[block].quote_parity ^ other);
  }
  const auto bit = static_cast<unsigned>(std::countr_zero(closing));
  seen |= run_ends & ((std::uint64_t{1} << bit) - 1);
  const std::size_t q = block * 64 + bit;
  // Quotes within the value: a run that ends before the closing quote, or
  // the run that the closing quote ends.
  doubled_quotes = seen != 0 || (q - 1 > opening && stops_base_[q - 1] == kQuoteByte);
  return q;
}

long CsvReader::lines_between(std::size_t from, std::size_t to) const {
  // The line ends before a place: those of the blocks before its block,
  // and of its block before it.
  const auto lines_before = [this](std::size_t at) -> std::uint64_t {
    if (at == 0) return 0;
    const CsvStopBlock& block = stops_[(at - 1) / 64];
    const std::uint64_t up_to = (std::uint64_t{2} << (at - 1) % 64) - 1;  // bits 0 to (at - 1) % 64
    return block.lines_before + count_bits(block.lines & up_to);
  };
  return static_cast<long>(lines_before(to) - lines_before(from));
}

bool CsvReader::take_buffered_record() {
  if (in_.buffered().empty()) return false;
  find_stops();
  const char* b = stops_base_;
  const std::size_t n = stops_size_;
  const std::size_t start = static_cast<std::size_t>(in_.buffered().data() - b);
  std::size_t p = start;
  // Blank lines between records.
  while (p < n && (b[p] == '\n' || b[p] == '\r')) ++p;
  std::size_t count = 0;
  unquoted_used_ = 0;
  for (;;) {
    if (p == n) return false;
    // The value's bytes, from `from` on, and whether they hold doubled
    // quotes; kept as parts, not as a RawValue, which the compiler would
    // copy whole from where its parts were just stored one by one.
    std::size_t from = p, length;
    bool doubled_quotes = false;
    std::size_t end;  // of the value: its closing quote's next byte for a quoted value
    if (b[p] == kQuoteByte) {
      const std::size_t q = closing_quote(p, doubled_quotes);
      if (q + 1 >= n || q - (p + 1) >= kMaxUtf8ValueBytes) return false;
      from = p + 1;
      length = q - from;
      end = q + 1;
      const char after = b[end];
      if (after != delimiter_ && after != '\n' && after != '\r') return false;
    } else {
      end = next_stop(&CsvStopBlock::ends, p);
      if (end == n || end - p >= kMaxUtf8ValueBytes) return false;
      length = end - p;
    }
    if (count < limit_) {
      if (raw_.size() <= count) raw_.resize(count + 1);
      raw_[count].bytes = std::string_view(b + from, length);
      raw_[count].doubled_quotes = doubled_quotes;
    }
    ++count;
    if (b[end] != delimiter_) {
      // A line end.
      if (b[end] == '\r') {
        if (end + 1 == n) return false;
        if (b[end + 1] == '\n') ++end;
      }
      ++end;
      line_ += lines_between(start, end);
      in_.skip(end - start);
      count_ = count;
      return true;
    }
    p = end + 1;
  }
}

int CsvReader::read_values(int c) {
  for (;;) {
    // A quote opens a quoted value only as its first byte; in ab"c it is ordinary data.
    if (c == kQuoteByte && current_.empty()) {
      c = read_quoted();
      if (!ends_value(c)) {
        resume_ = c;
        loader_fail(line_ + 1, "a value in \" marks goes on after its closing \"");
      }
    } else {
      c = read_unquoted(c);
    }
    end_value();
    // A delimiter always starts another value, so a record that ends in one has an empty last
    // value.
    if (c != delimiter_) return c;
    c = next();
  }
}

void CsvReader::end_record(int c) {
  if (c == InputBuffer::kEnd) {
    ++line_;  // a last line without its line end ends as if it were there
  } else {
    take_line_end(c);
  }
  in_record_ = false;
}

// A record refused after its line end was read, as by a conversion, has nothing left to skip, and
// the loop does not run.
bool CsvReader::skip_bad_line() {
  // The rest of the refused record is read as a record is, and dropped.
  while (in_record_) {
    if (in_.error() != 0) return false;
    try {
      int c = read_unquoted(resume_);
      end_value();
      // The refused value runs on to its delimiter as unquoted text, and the values after it are
      // read normally. Another refusal among them sets resume_ anew, and the next pass continues
      // from there.
      end_record(c == delimiter_ ? read_values(next()) : c);
    } catch (const Error&) {
    }
  }
  if (in_.error() != 0) return false;
  count_ = 0;
  current_.clear();
  return true;
}

}  // namespace tab
