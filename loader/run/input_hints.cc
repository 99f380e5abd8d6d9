/*
 * Tests whether a refused input would make sense if read in another way, and words the advice that
 * follows from it. The header names are split again at another separator and mapped afresh, and
 * files are compared with the database signature. A hint is text for the caller to put after its
 * own message, and is empty when no test fits.
 */
#include "loader/run/input_hints.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "common/fd.h"
#include "format/field_name.h"
#include "format/layout.h"
#include "loader/run/messages.h"

namespace tab {

namespace {

constexpr std::string_view kEmpty = " (the input is empty)";

// Whether the names, split at every `separator`, all map to fields, and
// one of them held it.
bool maps_when_split(const std::vector<FieldDef>& fields, const std::vector<std::string>& names,
                     char separator) {
  std::vector<std::string> pieces;
  bool split = false;
  for (const std::string& name : names) {
    // For the names "a;b" and "c" split at ';' the pieces are a, b and c. At the last piece, at is
    // npos and the count passed to substr is larger than what is left, so it takes the rest of the
    // name.
    for (std::size_t start = 0;;) {
      const std::size_t at = name.find(separator, start);
      pieces.push_back(name.substr(start, at - start));
      if (at == std::string::npos) break;
      split = true;
      start = at + 1;
    }
  }
  // Without a split the pieces would be the very names given, and the separator would explain
  // nothing.
  return split && !map_header_names(fields, pieces).fault;
}

// Whether the file open on `fd` begins with the database signature.
bool begins_with_signature(int fd) {
  char head[kSignature.size()];
  ssize_t n;
  do {
    // Reads at offset 0 without moving the file position, so other users of the descriptor are not
    // disturbed.
    n = ::pread(fd, head, sizeof head, 0);
  } while (n < 0 && errno == EINTR);
  // A failed read or a file shorter than the signature counts as no match.
  return n == static_cast<ssize_t>(sizeof head) &&
         std::string_view(head, sizeof head) == kSignature;
}

}  // namespace

std::string header_line_hint(const std::vector<FieldDef>& fields,
                             const ValueReader::HeaderLine& header, long line) {
  // Also guards the call of front() below, which needs at least one name.
  if (header.count == 0 || header.names.empty()) return line == 0 ? std::string(kEmpty) : "";
  const std::string& first = header.names.front();
  if (first.starts_with('{') || first.starts_with('[')) {
    return " (the input looks like JSON: use --json)";
  }
  if (maps_when_split(fields, header.names, ';')) {
    return " (the columns are separated by ';': use --csv --delimiter ';')";
  }
  if (maps_when_split(fields, header.names, '\t')) {
    return " (the columns are separated by tabs: use --csv --delimiter tab)";
  }
  return "";
}

void refuse_if_no_records(InputForm form, const ValueReader& reader) {
  if (form != InputForm::kJson) return;
  const long line = reader.line_counter();
  loader_fail(line, std::string(kNoFieldMappings) +
                        (line == 0 ? std::string(kEmpty) : " (the input holds no JSON object)"));
}

std::string swapped_arguments_hint(int database_fd, const std::optional<std::string>& input) {
  struct stat st;
  if (!input || begins_with_signature(database_fd) || ::stat(input->c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode)) {
    return "";
  }
  // The stat above keeps a FIFO from being opened; O_NONBLOCK keeps the open from waiting for a
  // writer should the name have become one since.
  const Fd in(::open(input->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!in.valid() || !begins_with_signature(in.get())) return "";
  return " (the database comes first: tabfill DATABASE INPUT)";
}

void warn_of_doubled_quote(const ValueReader& reader, Output& warn) {
  if (reader.doubled_quote_line() == 0) return;
  write_loader_warning(warn, reader.line_counter(),
                       "line " + std::to_string(reader.doubled_quote_line()) +
                           ": a doubled quote, as CSV writes it: for CSV use --csv");
}

}  // namespace tab
