/*
 * Reads tabspill's arguments into a DumpOptions and refuses options that do not go together.
 * parse_dumper_command_line() hands the tables below to read_arguments(), and their functions
 * write straight into the options during the reading, so whatever was not given keeps its default.
 * The functions of --fields, --header and --info settle their order among themselves or record a
 * conflict in clash; misapplied_option() judges the combinations once everything has been read. A
 * request for help or the version returns ahead of that check.
 */
#include "dumper/command_line.h"

#include <optional>

#include "common/command_line_reader.h"

namespace tab {

namespace {

constexpr Usage kUsage{"tabspill", kDumperUsage};

// Each function sets a constant instead of toggling, so "-nn" means the same as "-n". The lambdas
// capture nothing, which lets them convert to the plain function pointers of OptionLetter.
constexpr OptionLetter<DumpOptions> kLetters[] = {
    {'n', [](DumpOptions& o) { o.header_line = false; }},
    {'o', [](DumpOptions& o) { o.note_fields = false; }},
    {'q', [](DumpOptions& o) { o.warnings = false; }},
    {'s', [](DumpOptions& o) { o.raw_8bit = true; }},
    {'w', [](DumpOptions& o) { o.wrap = true; }},
};

// The inner braces fill name, value and group of LongOptionSyntax in that order. --csv and --json
// may simply assign o.form because their common group "form" makes them exclude each other.
constexpr LongOption<DumpOptions> kLongOptions[] = {
    {{"--csv", "", "form"}, [](DumpOptions& o, const std::string&) { o.form = DumpForm::kCsv; }},
    {{"--json", "", "form"}, [](DumpOptions& o, const std::string&) { o.form = DumpForm::kJson; }},
    {{"--bom"}, [](DumpOptions& o, const std::string&) { o.bom = true; }},
    {{"--charset", "NAME"}, [](DumpOptions& o, const std::string& name) { o.charset = name; }},
    // Given with --header, in either order, --header counts.
    {{"--fields"},
     [](DumpOptions& o, const std::string&) {
       // "--info --fields" keeps the survey and leaves the refusal to misapplied_option(). The
       // clash may be a view because it points to a string literal, which outlives every copy of
       // the options.
       if (o.output == SpillOutput::kSurvey) o.clash = "--fields";
       // Replaces the default alone, so in "--header --fields" the earlier --header stays in
       // force.
       if (o.output == SpillOutput::kDump) o.output = SpillOutput::kFieldListing;
     }},
    {{"--header"},
     [](DumpOptions& o, const std::string&) {
       if (o.output == SpillOutput::kSurvey) o.clash = "--header";
       // Also replaces a field listing, so "--fields --header" ends as kHeaderLine like the
       // reverse order.
       if (o.output != SpillOutput::kSurvey) o.output = SpillOutput::kHeaderLine;
     }},
    // The survey goes with none of the other outputs.
    {{"--info"},
     [](DumpOptions& o, const std::string&) {
       // Catches the order "--fields --info", where the earlier choice is still in o.output and
       // would be lost by the assignment below.
       if (o.output == SpillOutput::kFieldListing) o.clash = "--fields";
       if (o.output == SpillOutput::kHeaderLine) o.clash = "--header";
       o.output = SpillOutput::kSurvey;
     }},
};

// Holds spans over the two tables and copies nothing, so they must stay at namespace scope. With
// kAfterOptions, "my.db -n" is a mistake.
constexpr OptionTable<DumpOptions> kOptions{kUsage, NamePlace::kAfterOptions, kLetters,
                                            kLongOptions};

// Gives the option's spelling for a message. The empty result for kText reaches no message, as
// misapplied_option() uses the name only after finding kCsv or kJson.
std::string_view form_option(DumpForm form) {
  switch (form) {
    case DumpForm::kText:
      break;
    case DumpForm::kCsv:
      return "--csv";
    case DumpForm::kJson:
      return "--json";
  }
  return "";
}

// Like form_option(), empty for the default: kDump is ruled out wherever the name is used.
std::string_view output_option(SpillOutput output) {
  switch (output) {
    case SpillOutput::kDump:
      break;
    case SpillOutput::kFieldListing:
      return "--fields";
    case SpillOutput::kHeaderLine:
      return "--header";
    case SpillOutput::kSurvey:
      return "--info";
  }
  return "";
}

std::string not_with(std::string_view option, std::string_view other) {
  return std::string(option) + " does not go with " + std::string(other);
}

// Why an option does not apply to what is asked for ("-s does not go with
// --csv"); nullopt when every one does.
std::optional<std::string> misapplied_option(const DumpOptions& o) {
  // The first mismatch found is the one reported, so the order of the tests chooses the message:
  // "--fields --csv -w" complains of --csv, not of -w.
  const std::string_view form = form_option(o.form);
  const std::string_view output = output_option(o.output);
  // The field listing has no records to shape, no line to wrap and no CSV
  // form; its names are ASCII.
  if (!o.clash.empty()) return not_with(o.clash, "--info");
  // The survey has no records to shape and no line to wrap; its JSON is
  // UTF-8, its text the dump's quoted texts.
  if (o.output == SpillOutput::kSurvey) {
    // JSON passes here, and so does -s with the text survey; "--info --json -s" is refused further
    // down by the test of the form.
    if (o.form == DumpForm::kCsv) return not_with(form, output);
    if (o.bom) return not_with("--bom", output);
    if (!o.note_fields) return not_with("-o", output);
    if (o.wrap) return not_with("-w", output);
  }
  if (o.output == SpillOutput::kFieldListing) {
    if (o.form == DumpForm::kCsv) return not_with(form, output);
    if (o.bom) return not_with("--bom", output);
    // Refused in both forms of the listing, while the survey may have a character set as long as
    // it is written as JSON.
    if (!o.charset.empty()) return not_with("--charset", output);
    if (!o.note_fields) return not_with("-o", output);
    if (o.wrap) return not_with("-w", output);
  }
  // The header line is the first line of the dump, which -n would leave
  // out; JSON has none.
  if (o.output != SpillOutput::kDump && !o.header_line) return not_with("-n", output);
  if (o.output == SpillOutput::kHeaderLine && o.form == DumpForm::kJson) {
    return not_with(form, output);
  }
  // Comes after the tests of the output, so "--fields --bom" is told that --bom does not go with
  // --fields, not that it needs --csv.
  if (o.bom && o.form != DumpForm::kCsv) return "--bom needs --csv";
  if (!o.charset.empty() && o.form == DumpForm::kText) return "--charset needs --csv or --json";
  // CSV and JSON Lines are UTF-8, without escapes or wrapping.
  if (o.form != DumpForm::kText) {
    if (o.raw_8bit) return not_with("-s", form);
    if (o.wrap) return not_with("-w", form);
    // CSV has a header line that -n can leave out, so "--csv -n" passes. For the plain dump this
    // is where "--json -n" stops, since the earlier test of -n skips kDump.
    if (o.form == DumpForm::kJson && !o.header_line) return not_with("-n", form);
  }
  return std::nullopt;
}

}  // namespace

DumpOptions parse_dumper_command_line(const std::vector<std::string>& args) {
  DumpOptions o;
  const ReadArguments read = read_arguments(kOptions, args, o);
  o.info = read.info;
  // Returns before the names and combinations are checked, so "tabspill --help" works without a
  // database, and "tabspill --csv -w --help" prints the help instead of an error.
  if (o.info != InfoRequest::kNone) return o;
  if (read.names.empty()) usage_fail(kUsage, "no database named");
  // Quotes the second name, the first one too many: "a.db b.db" reports 'b.db'.
  if (read.names.size() > 1) usage_fail(kUsage, "one database only: '" + read.names[1] + "'");
  // Runs after the count of names, so "tabspill --csv -w" without a file reports the missing
  // database first.
  if (const std::optional<std::string> mistake = misapplied_option(o)) usage_fail(kUsage, *mistake);
  // names[0] exists here because usage_fail() does not return.
  o.database = read.names[0];
  return o;
}

// The usage lines at the top list the combinations misapplied_option() lets through, so a change
// to one needs the same change in the other: "--fields --json [-q]" lacks -s because the test of
// the form refuses it. The first line repeats kDumperUsage, which usage errors print, and has to
// stay equal to it.
std::string_view dumper_help() {
  return "usage: tabspill [-noqsw] file\n"
         "       tabspill --csv [--bom] [--charset NAME] [-noq] file\n"
         "       tabspill --json [--charset NAME] [-oq] file\n"
         "       tabspill --fields [-qs] file\n"
         "       tabspill --fields --json [-q] file\n"
         "       tabspill --header [-oqsw] file\n"
         "       tabspill --header --csv [--bom] [--charset NAME] [-oq] file\n"
         "       tabspill --info [-qs] file\n"
         "       tabspill --info --json [--charset NAME] [-q] file\n"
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
         "  --info     tell what the database holds instead: kind, size, records by\n"
         "             kind, categories, fields, the index entries a load keeps and\n"
         "             how many more fit, and whether tabfill loads it\n"
         "  --help     print this help and exit (also -h)\n"
         "  --version  print the version and exit\n"
         "  --         end the options: the next argument is the file, also one that\n"
         "             begins with - (tabspill -- -x.db)\n"
         "\n"
         "Options come first and may be grouped (-nq); a long option is given once.\n"
         "-s and -w apply only to the native text. A usage error says what is wrong.\n"
         "Exit status: 0 after a complete dump, 1 after an error; a pipe whose reader\n"
         "has gone ends it by SIGPIPE, as any filter. See tabspill(1).\n";
}

}  // namespace tab
