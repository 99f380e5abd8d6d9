/*
 * Turns the arguments of tabfill into a LoaderOptions and holds the text that --help prints. Two
 * tables pair each option with a small function that sets one member, and read_arguments applies
 * them while it gathers the names. Rules that depend on several arguments are checked afterwards,
 * when the order in which they were given no longer matters. The names are assigned last, so the
 * options returned for --help or --version carry no database.
 */
#include "loader/run/command_line.h"

#include "common/command_line_reader.h"
#include "common/csv_delimiter.h"

namespace tab {

namespace {

// Shared by the option table, the delimiter check and the usage_fail calls below, so that they all
// work from one program name and synopsis.
constexpr Usage kUsage{"tabfill", kLoaderUsage};

// Each letter moves a member away from its default: append starts false, keep_backup and warnings
// start true. Setting one twice changes nothing further.
constexpr OptionLetter<LoaderOptions> kLetters[] = {
    {'a', [](LoaderOptions& o) { o.append = true; }},
    {'n', [](LoaderOptions& o) { o.keep_backup = false; }},
    {'q', [](LoaderOptions& o) { o.warnings = false; }},
};

// --csv and --json write the same member, so a load has one form, and kText stays when neither is
// given. The charset name is stored as it stands, while the delimiter is converted to a char at
// once, so a bad one is refused during the reading of the arguments.
constexpr LongOption<LoaderOptions> kLongOptions[] = {
    {{"--check"}, [](LoaderOptions& o, const std::string&) { o.check = true; }},
    {{"--csv", "", "form"}, [](LoaderOptions& o, const std::string&) { o.form = InputForm::kCsv; }},
    {{"--json", "", "form"},
     [](LoaderOptions& o, const std::string&) { o.form = InputForm::kJson; }},
    {{"--charset", "NAME"}, [](LoaderOptions& o, const std::string& name) { o.charset = name; }},
    {{"--delimiter", "C"},
     [](LoaderOptions& o, const std::string& c) { o.delimiter = delimiter_option(kUsage, c); }},
    {{"--skip-unknown"},
     [](LoaderOptions& o, const std::string&) { o.unknown_names = UnknownNames::kSkip; }},
};

constexpr OptionTable<LoaderOptions> kOptions{kUsage, NamePlace::kAnywhere, kLetters, kLongOptions};

}  // namespace

LoaderOptions parse_loader_command_line(const std::vector<std::string>& args) {
  LoaderOptions o;
  const ReadArguments read = read_arguments(kOptions, args, o);
  o.info = read.info;
  // Comes before the checks on names, so that --help alone is not refused for lacking a database.
  // A caller must look at info before it uses the other members.
  if (o.info != InfoRequest::kNone) return o;
  if (read.names.empty()) usage_fail(kUsage, "no database named");
  // The message quotes the first name too many: a.db b.txt c.txt is refused for c.txt.
  if (read.names.size() > 2) usage_fail(kUsage, "one input file only: '" + read.names[2] + "'");
  // Checked here and not in the table because --charset may stand before the --csv or --json that
  // it needs.
  if (o.form == InputForm::kText && !o.charset.empty()) {
    usage_fail(kUsage, "--charset needs --csv or --json");
  }
  // Refuses the native text as well as JSON. The delimiter is an optional, so having been given is
  // told apart from every char value.
  if (o.form != InputForm::kCsv && o.delimiter) usage_fail(kUsage, "--delimiter needs --csv");
  o.database = read.names[0];
  if (read.names.size() == 2) o.input = read.names[1];
  return o;
}

std::string_view loader_help() {
  // Written by hand, not built from the tables: a new option must be added here too, the first
  // usage line must agree with kLoaderUsage, and the 100 with CheckTally::kMaxLineMessages. The
  // view refers to a string literal, so it stays valid for the whole run.
  return "usage: tabfill [-anq] [--skip-unknown] <database file> [<input file>]\n"
         "       tabfill [--check] --csv [--charset NAME] [--delimiter C] [-anq] [--skip-unknown] "
         "<database file> [<input file>]\n"
         "       tabfill [--check] --json [--charset NAME] [-anq] [--skip-unknown] <database file> "
         "[<input file>]\n"
         "       tabfill --check [-anq] [--skip-unknown] <database file> [<input file>]\n"
         "       tabfill --help | --version\n"
         "Loads comma-separated text records into an existing database file. The\n"
         "records are read from the input file, or from standard input without one.\n"
         "A rebuilt copy is written beside the database (name.new) and swapped in; the\n"
         "old database is kept as name.bak. A field that the input does not name is\n"
         "stored empty in every record, with a warning that names it.\n"
         "\n"
         "  -a         append: keep the records of the database and add the loaded ones\n"
         "  -n         keep no backup file\n"
         "  -q         quiet: print no warnings\n"
         "  --check    load nothing: read and encode the whole input as a load would\n"
         "             (also with -a, --csv or --json), report every bad line (up to\n"
         "             100) and a summary; exit 0 when the load would succeed. Nothing\n"
         "             is written; -n has no effect.\n"
         "  --csv      read RFC 4180 CSV in UTF-8 (first line: the column names)\n"
         "  --json     read JSON in UTF-8, one object per record: JSON Lines, one\n"
         "             array of objects, or objects over several lines\n"
         "  --charset NAME\n"
         "             with --csv or --json: the character set of the database's texts,\n"
         "             any name iconv knows with one byte for each ASCII character (not\n"
         "             UTF-16, UTF-32, ISO-2022-JP, EBCDIC); default ISO-8859-1\n"
         "  --delimiter C\n"
         "             with --csv: the values are separated by C instead of a comma:\n"
         "             tab (or \\t) for a tab, or one printable ASCII character other\n"
         "             than \", the digits, - and :\n"
         "  --skip-unknown\n"
         "             skip the columns (--json: the keys) that name no field, with a\n"
         "             warning, instead of refusing the load\n"
         "  --help     print this help and exit (also -h)\n"
         "  --version  print the version and exit\n"
         "  --         end the options: every argument after it is a name, also one\n"
         "             that begins with - (tabfill -- -x.db in.txt)\n"
         "\n"
         "Options and names may be mixed (book.dat -an in.txt); a long option is given\n"
         "once. A usage error says what is wrong. Exit status: 0 after a complete load,\n"
         "1 after an error; the database is then unchanged and no name.new is left.\n"
         "See tabfill(1).\n";
}

}  // namespace tab
