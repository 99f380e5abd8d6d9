// The built tabspill's --fields and --header, from outside: what the
// listing says of every field is what the built tabfill does with a
// column that names it, and the header line is the dump's first line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dumper/field_listing.h"
#include "format/field_name.h"
#include "tests/e2e_run.h"
#include "testsupport/db_builder.h"
#include "testsupport/memory_io.h"
#include "testsupport/run_program.h"

namespace tab::testsupport {
namespace {

RunResult spill(const std::string& db, std::vector<std::string> args) {
  args.push_back(db);
  return run_program(TABSPILL_BIN, args);
}

TEST(TabspillFields, CommandLine) {
  TempDir dir;
  const std::string db = dir.file("phones.db");
  write_file(db, example_database());
  // Options that do not apply to what is asked for are usage errors: see
  // usage_e2e_test.cc.
  // Long options stand among the short ones, in any order.
  const RunResult plain = spill(db, {"--fields"});
  EXPECT_EQ(plain.exit_status, 0);
  for (std::vector<std::string> args : {std::vector<std::string>{"-q", "--fields"},
                                        {"--fields", "-s"},
                                        {"--header", "--fields"},
                                        {"--json", "-q", "--fields"},
                                        {"--fields", "--"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    RunResult r = spill(db, args);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(spill(db, {"--json", "--fields"}).out, spill(db, {"--fields", "--json"}).out);
  // With --fields, --header counts, in either order and under its options.
  const std::string header = spill(db, {"--header"}).out;
  EXPECT_EQ(header.rfind("\"&Name\",", 0), 0u) << header;
  EXPECT_EQ(spill(db, {"--fields", "--header"}).out, header);
  EXPECT_EQ(spill(db, {"--header", "--fields"}).out, header);
  EXPECT_EQ(spill(db, {"--fields", "--header", "--csv"}).out, spill(db, {"--header", "--csv"}).out);
}

TEST(TabspillFields, ListsTheExampleDatabase) {
  TempDir dir;
  const std::string db = dir.file("phones.db");
  write_file(db, example_database());
  expect_run(spill(db, {"--fields"}),
             " #  name          type           mask/choice  loadable\n"
             " 1  \"&Name\"       text (2)                    yes\n"
             " 2  \"&Company\"    text (2)                    yes\n"
             " 3  \"&Phone\"      text (2)                    yes\n"
             " 4  \"C&ategory\"   category (6)                yes\n"
             " 5  \"Call &time\"  time (7)                    yes\n"
             " 6  \"&Birthday\"   date (8)                    yes\n"
             " 7  \"&Private\"    flag (1)       0x0001       yes\n"
             " 8  \"&Favourite\"  flag (1)       0x8000       yes\n"
             " 9  \"&Home\"       choice (9)     1            yes\n"
             "10  \"&Work\"       choice (9)     2            yes\n"
             "11  \"&Note\"       note (10)                   yes\n"
             "12  \"Separator\"   no value (11)               no: has no data\n",
             "", 0);
  // A database tabspill cannot read is the dump's error.
  write_file(db, "hcX");
  expect_run(spill(db, {"--fields", "--json"}), "", "tabspill: not a valid database: " + db + "\n",
             1);
  expect_run(
      spill(dir.file("missing"), {"--fields"}), "",
      "tabspill: can't open database: " + dir.file("missing") + ": No such file or directory\n", 1);
}

// A database without records dumps as its header line alone, so the two
// runs must give the same bytes and warnings under every option.
TEST(TabspillFields, HeaderLineIsTheDumpsFirstLine) {
  std::vector<TestField> fields = every_type_fields();
  for (int i = 0; i < 6; ++i) {
    fields.push_back(text_field("Long name \xE9\"" + std::to_string(i), 30 + 2 * i));
  }
  TempDir dir;
  const std::string empty = dir.file("empty.db"), example = dir.file("phones.db");
  write_file(empty, DbBuilder().fields(fields).note(0, "n").bytes());
  write_file(example, example_database());
  for (std::vector<std::string> options :
       {std::vector<std::string>{}, {"-o"}, {"-s"}, {"-w"}, {"-qw"}, {"-osw"}}) {
    SCOPED_TRACE(::testing::PrintToString(options));
    const RunResult dump = spill(empty, options);
    options.push_back("--header");
    expect_run(spill(empty, options), dump.out, dump.err, 0);
    // A wrapped dump's first line cannot be cut at its first line end.
    if (options[0].find('w') != std::string::npos) continue;
    const RunResult line = spill(example, options);
    options.pop_back();
    const RunResult whole = spill(example, options);
    EXPECT_EQ(line.out, whole.out.substr(0, whole.out.find('\n') + 1));
    EXPECT_EQ(line.exit_status, 0);
  }
}

// A header line that names a field the listing calls loadable as often as
// the listing's column says (once where it says none) loads; one more time
// than its name group has fields is refused. A header line that names a
// field the listing refuses loads only where the listing calls another
// field of a matching name loadable.
TEST(TabspillFields, ListingAgreesWithTheLoader) {
  DbBuilder awkward;
  awkward.field(text_field("&Name", 0));
  awkward.field(text_field("NAME", 2), kDeletedFlag);
  awkward.field({200, 4, 0, 0, "Blob", {}});
  awkward.field({2, 6, kNoDataFlag, 0, "Gap", {}});
  awkward.field(text_field("gap", 8));
  awkward.field(note_field("gap", 10));
  const std::vector<std::pair<std::string, std::string>> databases = {
      {"every type", DbBuilder().fields(every_type_fields()).bytes()},
      {"example", example_database()},
      {"awkward names", awkward.bytes()},
      {"world time", DbBuilder('W').fields(example_fields()).bytes()},
      {"record type 40", DbBuilder().fields(example_fields()).record(40, 0, "x").bytes()},
      {"header's record type 33", DbBuilder().header_byte(4, 33).fields(example_fields()).bytes()},
      {"header record type 40", DbBuilder().header_byte(4, 40).fields(example_fields()).bytes()},
  };
  TempDir dir;
  const std::string db = dir.file("book.db"), input = dir.file("in.txt");
  const auto load = [&](const std::string& bytes, const std::string& name, std::size_t times) {
    write_file(db, bytes);
    std::string header;
    for (std::size_t k = 0; k < times; ++k) header += (k > 0 ? ",\"" : "\"") + name + "\"";
    write_file(input, header + "\n");
    return run_program(TABFILL_BIN, {"-n", db, input});
  };
  for (const auto& [label, bytes] : databases) {
    MemoryFile file(bytes);
    const FieldListing listing = read_field_listing(file);
    for (const ListedField& f : listing.fields) {
      SCOPED_TRACE(label + ", field " + std::to_string(f.position));
      const std::string name(f.def.name());
      std::size_t group = 0;  // fields of a matching name the listing calls loadable
      for (const ListedField& other : listing.fields) {
        if (listing.loadable(other) && names_match(other.def.name(), name)) ++group;
      }
      if (!listing.loadable(f)) {
        const RunResult r = load(bytes, name, 1);
        EXPECT_EQ(r.exit_status, group > 0 ? 0 : 1) << r.err;
        continue;
      }
      const std::size_t column = f.column.empty() ? 1 : std::stoul(f.column);
      EXPECT_EQ(f.column.empty(), group == 1);
      const RunResult r = load(bytes, name, column);
      EXPECT_EQ(r.exit_status, 0) << r.err;
      const RunResult over = load(bytes, name, group + 1);
      EXPECT_EQ(over.err, "tabfill(1): field '" + name + "' is named more than once\n");
    }
  }
}

}  // namespace
}  // namespace tab::testsupport
