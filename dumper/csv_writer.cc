#include "dumper/csv_writer.h"

#include "common/byte_scan.h"

namespace tab {

namespace {

bool needs_quotes(std::string_view v) {
  return find_first_of_four(v, ',', '"', '\r', '\n') != v.size() ||
         (!v.empty() && (v.front() == ' ' || v.back() == ' '));
}

}  // namespace

void CsvWriter::start(const std::vector<FieldDef>& fields) {
  values_.start(fields);
  field_count_ = fields.size();
  // First in the output, also without a header line.
  if (bom_) out_.write("\xEF\xBB\xBF");
}

void CsvWriter::header_line() {
  next_ = 0;
  for (std::size_t i = 0; i < field_count_; ++i) cell(values_.name(i));
  end_record();
}

void CsvWriter::cell(std::string_view v) {
  if (!needs_quotes(v)) return plain(v);
  if (next_++ > 0) out_.put(',');
  out_.put('"');
  for (std::size_t quote; (quote = v.find('"')) != std::string_view::npos;) {
    out_.write(v.substr(0, quote + 1));
    out_.put('"');
    v.remove_prefix(quote + 1);
  }
  out_.write(v);
  out_.put('"');
}

}  // namespace tab
