"""Round trips of dumps through the programs people pass them through.

    python3 tool_roundtrip_test.py <tool> <tabspill> <tabfill> <make_tool_fixture> \\
        <interop-tools.sh>

For every case of the tool: dump the fixture database, pass the dump
through the tool, load what the tool wrote into an empty copy of the
database, and compare that database byte for byte with the one that
tabspill's own dump in the same form loads to. So only what the tool does
to the values is tested. Exits 77, counted as skipped, when the tool is
not installed (scripts/interop-tools.sh installs them all).

A case is one row of CASES: the tool, what it does, the options of the
dump, a shell command run in a fresh folder that reads the dump from
`dump.csv` or `dump.json` and writes `out`, the options of the load, and
the fixture: FULL, or TAB_SEPARATED, whose texts hold no quote and no line
end, for the tab-separated forms that have no quoting.
"""

import collections
import difflib
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOL, TABSPILL, TABFILL, MAKE_FIXTURE, INSTALL_SCRIPT = sys.argv[1:6]
del sys.argv[1:6]

# Debian's own interpreter, which sees Debian's pandas; the python3 on PATH
# may be another one.
DEBIAN_PYTHON = "/usr/bin/python3"

# Runs the SQL of its argument in an in-memory DuckDB.
DUCKDB_RUNNER = """\
const { DuckDBInstance } = require('@duckdb/node-api');
(async () => {
  const db = await DuckDBInstance.create(':memory:');
  const connection = await db.connect();
  await connection.run(process.argv[2]);
})().catch((e) => { console.error(e.message); process.exit(1); });
"""

# Calc's CSV import: comma, double quote, UTF-8 (76), from line 1, and
# each of the fixture's 11 columns as Text (2). Read with Standard columns,
# Calc changes the texts itself (007 becomes 7, 3.10 3.1, 1e5 1.00E+05,
# 1/2 a date, true TRUE, =1+2 and =SUM(A1:A3) their results), so only the
# columns of times, dates, flags and choices (5 to 10) may be Standard:
# Calc then writes the times back as 12-hour times (12:00:00 AM). Its CSV
# export: the same separators and character set.
CALC_TEXT_COLUMNS = "CSV:44,34,76,1," + "/".join(f"{c}/2" for c in range(1, 12))
CALC_STANDARD_VALUE_COLUMNS = "CSV:44,34,76,1," + "/".join(
    f"{c}/{1 if 5 <= c <= 10 else 2}" for c in range(1, 12))
CALC_EXPORT = "csv:Text - txt - csv (StarCalc):44,34,76,1"
CALC = "soffice --headless -env:UserInstallation=file://$CALC_PROFILE"


def calc_round_trip(import_filter, export_filter=CALC_EXPORT):
    """The command that takes dump.csv through Calc to xlsx and back to CSV."""
    return (f"{CALC} --infilter='{import_filter}' --convert-to xlsx --outdir xlsx dump.csv && "
            f"{CALC} --convert-to '{export_filter}' --outdir csv xlsx/dump.xlsx && "
            "mv csv/dump.csv out")


CALC_ROUND_TRIP = calc_round_trip(CALC_TEXT_COLUMNS)
# The same with semicolons (59) for the field separator, both ways.
CALC_SEMICOLONS = calc_round_trip(CALC_TEXT_COLUMNS.replace("CSV:44,", "CSV:59,", 1),
                                  CALC_EXPORT.replace(":44,", ":59,", 1))
# Standard columns, as a user imports a sheet, but quoted fields as text
# (the seventh token) and no special numbers (the eighth, else the times
# become times and come back as 12:00:00 AM): a dump with --quote-all
# keeps 007, 3.10, 1e5, 1/2, true and =1+2 as texts, and the unquoted
# times as texts too.
CALC_QUOTED_AS_TEXT = calc_round_trip("CSV:44,34,76,1,,,true,false")



def pandas(code):
    """The command that runs `code` with pandas imported as pd."""
    return '"$PANDAS" -c ' + shlex.quote("import pandas as pd; " + code)


def duckdb(sql):
    """The command that runs `sql` in DuckDB."""
    return 'node "$DUCKDB" ' + shlex.quote(sql)


def sqlite(*commands):
    """The command that runs sqlite3 on an in-memory database, stopping at an error."""
    return "sqlite3 -bail :memory: " + " ".join(shlex.quote(c) for c in commands)


FULL, TAB_SEPARATED = "full", "tab-separated"
Case = collections.namedtuple("Case", "tool what dump command load fixture", defaults=[FULL])
CSV, JSON = ["--csv"], ["--json"]
TSV = ["--csv", "--delimiter", "tab"]

# A form tabfill does not read has no row.
CASES = [
    Case("jq", "-c", JSON, "jq -c . dump.json > out", JSON),
    Case("jq", "-s, then -c '.[]'", JSON, "jq -s . dump.json | jq -c '.[]' > out", JSON),
    Case("jq", "pretty, then -c", JSON, "jq . dump.json | jq -c . > out", JSON),
    Case("jq", "-s: one pretty-printed array", JSON, "jq -s . dump.json > out", JSON),
    Case("jq", "pretty-printed objects", JSON, "jq . dump.json > out", JSON),
    Case("jq", "-cs: one array on one line", JSON, "jq -cs . dump.json > out", JSON),
    Case("jq", "@csv", JSON,
         "jq -rs '(.[0] | keys_unsorted | @csv), (.[] | [.[]] | @csv)' dump.json > out", CSV),

    Case("miller", "CSV", CSV, "mlr --csv cat dump.csv > out", CSV),
    # -S: every value a string; without it Miller writes 1e5 and 3.10 as
    # JSON numbers.
    Case("miller", "CSV to JSON Lines", CSV, "mlr -S --icsv --ojsonl cat dump.csv > out", JSON),
    # Miller writes a number it infers in the text it read (3.10 stays
    # 3.10), which tabfill keeps as the text of a text field.
    Case("miller", "CSV to JSON Lines, types inferred", CSV,
         "mlr --icsv --ojsonl cat dump.csv > out", JSON),
    Case("miller", "CSV to JSON", CSV, "mlr --icsv --ojson cat dump.csv > out", JSON),
    Case("miller", "JSON Lines to JSON", JSON, "mlr --ijsonl --ojson cat dump.json > out", JSON),
    # JSON Lines to CSV has no row: Miller writes a JSON null as the text
    # null.
    Case("miller", "JSON Lines", JSON, "mlr --jsonl cat dump.json > out", JSON),
    Case("miller", "TSV and back", CSV,
         "mlr --icsv --otsv cat dump.csv | mlr --itsv --ocsv cat > out", CSV),
    # Miller's TSV has no quoting: a line end in a value is written as \n
    # and a quote read as a character, so these start from texts without.
    Case("miller", "CSV to TSV", CSV, "mlr --icsv --otsv cat dump.csv > out", TSV,
         TAB_SEPARATED),
    Case("miller", "TSV to CSV", TSV, "mlr --itsv --ocsv cat dump.csv > out", CSV,
         TAB_SEPARATED),
    Case("miller", "TSV", TSV, "mlr --tsv cat dump.csv > out", TSV, TAB_SEPARATED),

    Case("csvkit", "csvformat", CSV, "csvformat dump.csv > out", CSV),
    # -I: no type inference. Inferring types, csvkit reads a time HH:MM as
    # a duration of minutes and seconds and writes 23:59 as 0:23:59
    # (in2csv -f csv, in2csv -f ndjson, csvjson --stream): it loses the
    # times itself, and those commands have no row.
    Case("csvkit", "in2csv -I", CSV, "in2csv -I -f csv dump.csv > out", CSV),
    Case("csvkit", "csvjson -I --stream", CSV, "csvjson -I --stream dump.csv > out", JSON),
    Case("csvkit", "in2csv -I -f ndjson", JSON, "in2csv -I -f ndjson dump.json > out", CSV),
    Case("csvkit", "csvjson -I: one array", CSV, "csvjson -I dump.csv > out", JSON),

    Case("sqlite3", ".import --csv, .mode csv", CSV,
         sqlite(".import --csv dump.csv t", ".headers on", ".mode csv", "SELECT * FROM t")
         + " > out", CSV),
    # .mode tabs writes every value as it is, without quotes.
    Case("sqlite3", ".import --csv, .mode tabs", CSV,
         sqlite(".import --csv dump.csv t", ".headers on", ".mode tabs", "SELECT * FROM t")
         + " > out", TSV, TAB_SEPARATED),
    Case("sqlite3", ".import --csv, json_object()", CSV,
         sqlite(".import --csv dump.csv t",
                "SELECT json_object('Name', Name, 'Code', Code, 'Company', Company, "
                "'Category', Category, 'Call time', \"Call time\", 'Birthday', Birthday, "
                "'Private', Private, 'Favourite', Favourite, 'Home', Home, 'Work', Work, "
                "'Note', Note) FROM t") + " > out", JSON),
    Case("sqlite3", ".import --csv, .mode json", CSV,
         sqlite(".import --csv dump.csv t", ".mode json", "SELECT * FROM t") + " > out", JSON),

    Case("pandas", "read_csv, to_csv", CSV,
         pandas('pd.read_csv("dump.csv").to_csv("out", index=False)'), CSV),
    Case("pandas", "read_csv as strings, to_csv", CSV,
         pandas('pd.read_csv("dump.csv", dtype=str, keep_default_na=False)'
                '.to_csv("out", index=False)'), CSV),
    Case("pandas", "read_csv, to_json lines", CSV,
         pandas('pd.read_csv("dump.csv").to_json("out", orient="records", lines=True)'), JSON),
    Case("pandas", "read_json lines, to_json lines", JSON,
         pandas('pd.read_json("dump.json", lines=True)'
                '.to_json("out", orient="records", lines=True, force_ascii=False)'), JSON),
    Case("pandas", "read_json lines, to_json records: one array", JSON,
         pandas('pd.read_json("dump.json", lines=True)'
                '.to_json("out", orient="records", force_ascii=False)'), JSON),
    # Flags true and false are read as bool, written True and False.
    Case("pandas", "read_json lines, to_csv", JSON,
         pandas('pd.read_json("dump.json", lines=True).to_csv("out", index=False)'), CSV),
    Case("pandas", "read_csv with flags as bool, to_csv", CSV,
         pandas('pd.read_csv("dump.csv", dtype={f: bool for f in '
                '["Private", "Favourite", "Home", "Work"]}).to_csv("out", index=False)'), CSV),
    # The dates as timestamps: 1900-01-01T00:00:00.000.
    Case("pandas", "read_csv with parse_dates, to_json iso dates", CSV,
         pandas('pd.read_csv("dump.csv", parse_dates=["Birthday"]).to_json('
                '"out", orient="records", lines=True, date_format="iso", force_ascii=False)'),
         JSON),
    # The times as datetime.time: 23:59:00.
    Case("pandas", "times as datetime.time, to_csv", CSV,
         pandas('df = pd.read_csv("dump.csv"); '
                'df["Call time"] = pd.to_datetime(df["Call time"], format="%H:%M").dt.time; '
                'df.to_csv("out", index=False)'), CSV),

    Case("calc", "CSV as text to xlsx and back", CSV, CALC_ROUND_TRIP, CSV),
    Case("calc", "CSV with a byte order mark", CSV + ["--bom"], CALC_ROUND_TRIP, CSV),
    Case("calc", "semicolons", CSV + ["--delimiter", ";"], CALC_SEMICOLONS,
         CSV + ["--delimiter=;"]),
    Case("calc", "--quote-all, quoted fields as text", CSV + ["--quote-all"],
         CALC_QUOTED_AS_TEXT, CSV),
    Case("calc", "times, dates and flags as Standard columns", CSV,
         calc_round_trip(CALC_STANDARD_VALUE_COLUMNS), CSV),

    # all_varchar: every column read as text. Detected, the times become
    # TIME values and are written with seconds (00:00:00), the flags
    # numbers or booleans.
    Case("duckdb", "read_csv as text, COPY to CSV", CSV,
         duckdb("COPY (FROM read_csv('dump.csv', all_varchar = true)) TO 'out' (HEADER)"), CSV),
    Case("duckdb", "read_csv as text, COPY to JSON", CSV,
         duckdb("COPY (FROM read_csv('dump.csv', all_varchar = true)) TO 'out' (FORMAT json)"),
         JSON),
    Case("duckdb", "read_csv, types detected, COPY to CSV", CSV,
         duckdb("COPY (FROM read_csv('dump.csv')) TO 'out' (HEADER)"), CSV),
    Case("duckdb", "read_csv, types detected, COPY to JSON", CSV,
         duckdb("COPY (FROM read_csv('dump.csv')) TO 'out' (FORMAT json)"), JSON),
    Case("duckdb", "read_json, COPY to JSON", JSON,
         duckdb("COPY (FROM read_json('dump.json')) TO 'out' (FORMAT json)"), JSON),
    Case("duckdb", "COPY to a JSON array", CSV,
         duckdb("COPY (FROM read_csv('dump.csv', all_varchar = true)) "
                "TO 'out' (FORMAT json, ARRAY true)"), JSON),
]


def run(args, stdin=None, check=True, **kwargs):
    r = subprocess.run(args, stdin=stdin, capture_output=True, **kwargs)
    if check and r.returncode != 0:
        raise AssertionError(f"{args} exited {r.returncode}: {r.stderr.decode(errors='replace')}")
    return r


def tools_folder():
    """Where scripts/interop-tools.sh puts the npm package."""
    return run(["sh", INSTALL_SCRIPT, "--folder"]).stdout.decode().strip()


def calc_missing():
    soffice = shutil.which("soffice")
    if soffice is None:
        return "soffice is not installed"
    program = os.path.dirname(os.path.realpath(soffice))
    return None if os.path.exists(os.path.join(program, "libsclo.so")) else "Calc is not installed"


def pandas_missing():
    if os.path.exists(DEBIAN_PYTHON):
        if subprocess.run([DEBIAN_PYTHON, "-c", "import pandas"], capture_output=True).returncode == 0:
            return None
    return f"pandas is not installed for {DEBIAN_PYTHON}"


def duckdb_missing():
    if shutil.which("node") is None:
        return "node is not installed"
    package = os.path.join(tools_folder(), "node_modules", "@duckdb", "node-api")
    return None if os.path.isdir(package) else f"@duckdb/node-api is not installed in {package}"


def commands_missing(*names):
    def missing():
        absent = [n for n in names if shutil.which(n) is None]
        return f"{', '.join(absent)} not installed" if absent else None
    return missing


# Per tool: what tells that it is missing (None when it is installed).
TOOLS = {
    "jq": commands_missing("jq"),
    "miller": commands_missing("mlr"),
    "csvkit": commands_missing("csvformat", "in2csv", "csvjson"),
    "sqlite3": commands_missing("sqlite3"),
    "pandas": pandas_missing,
    "calc": calc_missing,
    "duckdb": duckdb_missing,
}


class ToolRoundTripTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix=f"tabtool.{TOOL}.")
        cls.fixtures = {FULL: os.path.join(cls.dir, "fixture.db"),
                        TAB_SEPARATED: os.path.join(cls.dir, "tab-separated.db")}
        cls.empty = os.path.join(cls.dir, "empty.db")
        run([MAKE_FIXTURE, cls.fixtures[FULL], cls.empty])
        run([MAKE_FIXTURE, "--tab-separated", cls.fixtures[TAB_SEPARATED], cls.empty])
        cls.env = dict(os.environ, PANDAS=DEBIAN_PYTHON,
                       CALC_PROFILE=os.path.join(cls.dir, "calc-profile"))
        if TOOL == "duckdb":
            cls.env["DUCKDB"] = os.path.join(cls.dir, "duckdb.js")
            cls.env["NODE_PATH"] = os.path.join(tools_folder(), "node_modules")
            with open(cls.env["DUCKDB"], "w") as f:
                f.write(DUCKDB_RUNNER)
        cls.references = {}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def load(self, options, text_file, db):
        """Loads the text file into `db`, a new empty copy of the database."""
        shutil.copyfile(self.empty, db)
        with open(text_file, "rb") as text:
            r = run([TABFILL, "-n", *options, db], stdin=text, check=False)
        self.assertEqual(r.returncode, 0,
                         f"tabfill {' '.join(options)}: {r.stderr.decode(errors='replace')}")

    def reference(self, fixture, options):
        """The database that tabspill's own dump of the fixture in this form loads to."""
        key = (fixture, *options)
        if key not in self.references:
            name = os.path.join(self.dir, f"reference{len(self.references)}")
            with open(name + ".txt", "wb") as f:
                f.write(run([TABSPILL, "-q", *options, self.fixtures[fixture]]).stdout)
            db = name + ".db"
            self.load(options, name + ".txt", db)
            # The fixture's values all come through: the test would prove
            # little if the reference lost them itself.
            self.assertEqual(self.dump(db), self.dump(self.fixtures[fixture]))
            self.references[key] = db
        return self.references[key]

    def dump(self, db):
        return run([TABSPILL, "-q", db]).stdout

    def check_case(self, case):
        work = tempfile.mkdtemp(dir=self.dir)
        name = "dump.json" if "--json" in case.dump else "dump.csv"
        with open(os.path.join(work, name), "wb") as f:
            f.write(run([TABSPILL, "-q", *case.dump, self.fixtures[case.fixture]]).stdout)
        r = run(["sh", "-c", case.command], cwd=work, env=self.env, check=False)
        self.assertEqual(r.returncode, 0, f"{case.command}: {r.stderr.decode(errors='replace')}")
        loaded = os.path.join(work, "loaded.db")
        self.load(case.load, os.path.join(work, "out"), loaded)
        expected = self.reference(case.fixture, case.load)
        with open(loaded, "rb") as a, open(expected, "rb") as b:
            same = a.read() == b.read()
        if not same:
            diff = difflib.unified_diff(self.dump(expected).decode().splitlines(),
                                        self.dump(loaded).decode().splitlines(),
                                        "tabspill's own dump", TOOL, lineterm="")
            self.fail("the loaded database differs:\n" + "\n".join(diff))


def add_case_tests():
    for number, case in enumerate((c for c in CASES if c.tool == TOOL), 1):
        def test(self, case=case):
            self.check_case(case)
        test.__doc__ = case.what
        setattr(ToolRoundTripTest, f"test_{number:02d}", test)


if __name__ == "__main__":
    if TOOL not in TOOLS:
        sys.exit(f"unknown tool {TOOL}; one of {', '.join(TOOLS)}")
    missing = TOOLS[TOOL]()
    if missing:
        print(f"{missing}: skipped")
        sys.exit(77)
    add_case_tests()
    unittest.main(verbosity=2)
