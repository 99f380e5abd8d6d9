#include "dumper/command_line.h"

#include "common/long_option.h"
#include "format/error.h"

namespace tab {

namespace {

// Applies the long option at args[i], moving i past a separate value;
// false for one the dumper does not know.
bool long_option(const std::vector<std::string>& args, std::size_t& i, DumpOptions& o,
                 bool& form_given) {
  const std::string& arg = args[i];
  if (arg == "--fields") {
    if (o.output == SpillOutput::kDump) o.output = SpillOutput::kFieldListing;
  } else if (arg == "--header") {
    o.output = SpillOutput::kHeaderLine;
  } else if (arg == "--csv" || arg == "--json") {
    if (form_given) return false;
    form_given = true;
    o.form = arg == "--csv" ? DumpForm::kCsv : DumpForm::kJson;
  } else if (arg == "--bom") {
    o.bom = true;
  } else if (auto charset = long_option_value(args, i, "--charset")) {
    o.charset = *charset;
  } else {
    return false;
  }
  return true;
}

// The field listing has no records to shape and no line to wrap, and JSON
// has no escapes; the header line is the dump's first line, so -n would
// leave nothing. CSV and JSON Lines are UTF-8 without escapes or wrapping;
// JSON has no header line; the byte order mark is CSV's, and a character
// set is named only for the UTF-8 forms.
bool options_apply(const DumpOptions& o) {
  const bool utf8 =
      o.form == DumpForm::kCsv || (o.form == DumpForm::kJson && o.output == SpillOutput::kDump);
  if ((o.bom && o.form != DumpForm::kCsv) || (!o.charset.empty() && !utf8)) return false;
  if (utf8 && (o.raw_8bit || o.wrap)) return false;
  switch (o.output) {
    case SpillOutput::kDump:
      return o.form != DumpForm::kJson || o.header_line;
    case SpillOutput::kFieldListing:
      return o.header_line && o.note_fields && !o.wrap && o.form != DumpForm::kCsv &&
             !(o.form == DumpForm::kJson && o.raw_8bit);
    case SpillOutput::kHeaderLine:
      return o.header_line && o.form != DumpForm::kJson;
  }
  return false;
}

}  // namespace

DumpOptions parse_dumper_command_line(const std::vector<std::string>& args) {
  DumpOptions o;
  bool form_given = false;
  std::size_t i = 0;
  for (; i < args.size() && !args[i].empty() && args[i][0] == '-'; ++i) {
    if (InfoRequest r = info_request(args[i]); r != InfoRequest::kNone) {
      o.info = r;
      return o;
    }
    if (args[i].starts_with("--")) {
      if (!long_option(args, i, o, form_given)) throw Error(std::string(kDumperUsage));
      continue;
    }
    for (char c : std::string_view(args[i]).substr(1)) {
      switch (c) {
        case 'n':
          o.header_line = false;
          break;
        case 'o':
          o.note_fields = false;
          break;
        case 'q':
          o.warnings = false;
          break;
        case 's':
          o.raw_8bit = true;
          break;
        case 'w':
          o.wrap = true;
          break;
        default:
          throw Error(std::string(kDumperUsage));
      }
    }
  }
  if (args.size() - i != 1 || !options_apply(o)) throw Error(std::string(kDumperUsage));
  o.database = args[i];
  return o;
}

std::string_view dumper_help() {
  return "usage: tabspill [-noqsw] file\n"
         "       tabspill --csv [--bom] [--charset NAME] [-noq] file\n"
         "       tabspill --json [--charset NAME] [-oq] file\n"
         "       tabspill --fields [-qs] file\n"
         "       tabspill --fields --json [-q] file\n"
         "       tabspill --header [-oqsw] file\n"
         "       tabspill --header --csv [--bom] [--charset NAME] [-oq] file\n"
         "       tabspill --help | --version\n"
         "Writes the field names and data records of a database file as comma-separated\n"
         "text on standard output.\n"
         "\n"
         "  -n         no header line: the first line is the first record\n"
         "  -o         leave out the note fields\n"
         "  -q         quiet: print no warnings\n"
         "  -s         write bytes 0x80 to 0xFE of texts as they are, not as octal escapes\n"
         "  -w         wrap output lines near 70 columns (tabfill joins them again)\n"
         "  --csv      write RFC 4180 CSV in UTF-8 (CR LF line ends)\n"
         "  --bom      with --csv: a UTF-8 byte order mark first, for spreadsheets\n"
         "  --json     write JSON Lines in UTF-8, one object per record; with --fields:\n"
         "             the list as a JSON array of objects\n"
         "  --charset NAME\n"
         "             with --csv or --json: the character set of the database's texts,\n"
         "             any name iconv knows with one byte for each ASCII character (not\n"
         "             UTF-16, UTF-32, ISO-2022-JP, EBCDIC); default ISO-8859-1\n"
         "  --fields   list the field definitions instead: position, name, type, mask or\n"
         "             choice value, and whether tabfill loads the field\n"
         "  --header   write only the header line, the first line of the dump, also\n"
         "             when --fields is given\n"
         "  --help     print this help and exit\n"
         "  --version  print the version and exit\n"
         "\n"
         "Options come first and may be grouped (-nq). -s and -w apply only to the\n"
         "native text. Exit status: 0 after a complete dump, 1 after an error; a pipe\n"
         "whose reader has gone ends it by SIGPIPE, as any filter. See tabspill(1).\n";
}

}  // namespace tab
