#include "loader/command_line.h"

#include "format/error.h"

namespace tab {

LoaderOptions parse_command_line(const std::vector<std::string>& args) {
  LoaderOptions o;
  int names = 0;
  for (const std::string& a : args) {
    if (InfoRequest r = info_request(a); r != InfoRequest::kNone) {
      o.info = r;
      return o;
    }
    if (a == "--check") {
      o.check = true;
    } else if (!a.empty() && a[0] == '-') {
      for (char c : std::string_view(a).substr(1)) {
        if (c == 'a') {
          o.append = true;
        } else if (c == 'n') {
          o.keep_backup = false;
        } else {
          throw Error(kLoaderUsage);
        }
      }
    } else if (names == 0) {
      o.database = a;
      ++names;
    } else if (names == 1) {
      o.input = a;
      ++names;
    } else {
      throw Error(kLoaderUsage);
    }
  }
  if (names == 0) throw Error(kLoaderUsage);
  return o;
}

std::string_view loader_help() {
  return "usage: tabfill [-an] <database file> [<input file>]\n"
         "       tabfill --check [-a] <database file> [<input file>]\n"
         "Loads comma-separated text records into an existing database file. The\n"
         "records are read from the input file, or from standard input without one.\n"
         "A rebuilt copy is written beside the database (name.new) and swapped in; the\n"
         "old database is kept as name.bak.\n"
         "\n"
         "  -a         append: keep the records of the database and add the loaded ones\n"
         "  -n         keep no backup file\n"
         "  --check    load nothing: read and encode the whole input as a load would,\n"
         "             report every bad line (up to 100) and a summary; exit 0 when the\n"
         "             load would succeed. Nothing is written.\n"
         "  --help     print this help and exit\n"
         "  --version  print the version and exit\n"
         "\n"
         "Options and names may be mixed (book.dat -an in.txt). Exit status: 0 after a\n"
         "complete load, 1 after an error; the database is then unchanged. See tabfill(1).\n";
}

}  // namespace tab
