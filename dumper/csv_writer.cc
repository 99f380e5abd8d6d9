#include "dumper/csv_writer.h"

#include "common/byte_blocks.h"
#include "common/byte_scan.h"

namespace tab {

namespace {

bool needs_quotes(std::string_view v) {
  return find_first_of_four(v, ',', '"', '\r', '\n') != v.size() ||
         (!v.empty() && (v.front() == ' ' || v.back() == ' '));
}

// The line ends of `v` as an editor counts them: LF, CR LF and a CR alone.
long line_ends(std::string_view v) {
  long ends = 0;
  for (std::size_t at; (at = find_first_of_three(v, '\r', '\n', '\n')) < v.size(); ++ends) {
    if (v[at] == '\r' && at + 1 < v.size() && v[at + 1] == '\n') ++at;
    v.remove_prefix(at + 1);
  }
  return ends;
}

// Writes `c` at `out`, doubled when it is a quote; returns the length.
inline std::size_t put_doubled(char c, char* out) {
  out[0] = c;
  out[1] = '"';
  return c == '"' ? 2 : 1;
}

}  // namespace

std::size_t double_quotes_bytewise(std::string_view v, char* out) {
  std::size_t written = 0;
  for (char c : v) written += put_doubled(c, out + written);
  return written;
}

std::size_t double_quotes(std::string_view v, char* out) {
  return rewrite_blocks<FastBlock>(
      v, out, [](const FastBlock& x) { return x.equal('"'); },
      [](unsigned char c, char* at) { return put_doubled(static_cast<char>(c), at); });
}

void CsvWriter::start(const std::vector<FieldDef>& fields, const std::vector<std::string>&) {
  values_.start(fields);
  field_count_ = fields.size();
  // First in the output, also without a header line.
  if (bom_ == ByteOrderMark::kFirst) out_.write("\xEF\xBB\xBF");
}

void CsvWriter::header_line() {
  next_ = 0;
  for (std::size_t i = 0; i < field_count_; ++i) cell(values_.column_name(i));
  end_record();
}

void CsvWriter::cell(std::string_view v) {
  if (!needs_quotes(v)) return plain(v);
  // Only a quoted value holds line ends.
  lines_ += line_ends(v);
  if (next_++ > 0) out_.put(',');
  out_.put('"');
  // A chunk at a time, so that the room it may need stays well below the
  // output buffer's size.
  while (!v.empty()) {
    const std::string_view chunk = v.substr(0, kChunk);
    v.remove_prefix(chunk.size());
    out_.commit(double_quotes(chunk, out_.room(2 * kChunk + kCsvSlack)));
  }
  out_.put('"');
}

}  // namespace tab
