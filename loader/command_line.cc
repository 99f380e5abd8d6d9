/*
 * Turns the argument list into LoaderOptions and holds the help text. parse_loader_command_line
 * walks the arguments once from left to right and sorts each into an information request, a long
 * option, a group of single letters or a file name; long_option handles the second kind. Whatever
 * fits nowhere throws the usage text as an Error. Rules about the command line as a whole wait
 * until after the loop, so options and names may come in any order.
 */
#include "loader/command_line.h"

#include "common/long_option.h"
#include "format/error.h"

namespace tab {

namespace {

// Applies the long option at args[i], moving i past a separate value;
// false for one the loader does not know.
bool long_option(const std::vector<std::string>& args, std::size_t& i, LoaderOptions& o,
                 bool& form_given) {
  // The reference stays on the option itself even when i moves on to its value.
  const std::string& a = args[i];
  if (a == "--check") {
    o.check = true;
  } else if (a == "--csv" || a == "--json") {
    // Any second form option is refused, a repeated one included: "--csv --csv" fails just as
    // "--csv --json" does.
    if (form_given) return false;
    form_given = true;
    o.form = a == "--csv" ? InputForm::kCsv : InputForm::kJson;
  } else if (auto charset = long_option_value(args, i, "--charset")) {
    o.charset = *charset;
  } else {
    return false;
  }
  return true;
}

}  // namespace

LoaderOptions parse_loader_command_line(const std::vector<std::string>& args) {
  LoaderOptions o;
  bool form_given = false;
  int names = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Returns at once, so later arguments are not looked at and no database name is needed. An
    // earlier bad argument has already thrown.
    if (InfoRequest r = info_request(a); r != InfoRequest::kNone) {
      o.info = r;
      return o;
    }
    // Must come before the single-dash test, which would take "--csv" for a group of letters.
    if (a.starts_with("--")) {
      if (!long_option(args, i, o, form_given)) throw Error(kLoaderUsage);
    } else if (!a.empty() && a[0] == '-') {
      // Letters combine: "-an" sets append and clears keep_backup. A lone "-" has no letters, so
      // it changes nothing and does not count as a name.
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
      // Names are told apart by their order alone: in "book.dat -an in.txt" the first is the
      // database and the second the input. The counter, not the text, shows what is taken, so an
      // empty argument counts as a name too.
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
  // Tested only now because "--charset" may stand before the "--csv" or "--json" that it needs.
  if (o.form == InputForm::kText && !o.charset.empty()) throw Error(kLoaderUsage);
  return o;
}

std::string_view loader_help() {
  // The view refers to a string literal, which lives as long as the program, so callers may keep
  // it.
  return "usage: tabfill [-an] <database file> [<input file>]\n"
         "       tabfill --csv|--json [--charset NAME] [-an] <database file> [<input file>]\n"
         "       tabfill --check [--csv|--json [--charset NAME]] [-an] <database file> [<input "
         "file>]\n"
         "       tabfill --help | --version\n"
         "Loads comma-separated text records into an existing database file. The\n"
         "records are read from the input file, or from standard input without one.\n"
         "A rebuilt copy is written beside the database (name.new) and swapped in; the\n"
         "old database is kept as name.bak.\n"
         "\n"
         "  -a         append: keep the records of the database and add the loaded ones\n"
         "  -n         keep no backup file\n"
         "  --check    load nothing: read and encode the whole input as a load would\n"
         "             (also with -a, --csv or --json), report every bad line (up to\n"
         "             100) and a summary; exit 0 when the load would succeed. Nothing\n"
         "             is written; -n has no effect.\n"
         "  --csv      read RFC 4180 CSV in UTF-8 (first line: the column names)\n"
         "  --json     read JSON Lines in UTF-8: one object per record\n"
         "  --charset NAME\n"
         "             with --csv or --json: the character set of the database's texts,\n"
         "             any name iconv knows with one byte for each ASCII character (not\n"
         "             UTF-16, UTF-32, ISO-2022-JP, EBCDIC); default ISO-8859-1\n"
         "  --help     print this help and exit\n"
         "  --version  print the version and exit\n"
         "\n"
         "Options and names may be mixed (book.dat -an in.txt). Exit status: 0 after a\n"
         "complete load, 1 after an error; the database is then unchanged. See tabfill(1).\n";
}

}  // namespace tab
