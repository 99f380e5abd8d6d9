"""Tests of examples/tabtext.py against the built programs.

    python3 recipe_test.py <examples dir> <tabspill> <tabfill> <make_example>

The recipe must read text exactly as tabfill loads it, and write text that
tabfill loads back to the same values.
"""

import csv
import io
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

EXAMPLES, TABSPILL, TABFILL, MAKE_EXAMPLE = sys.argv[1:5]
del sys.argv[1:5]
sys.dont_write_bytecode = True  # leave no __pycache__ in the source tree
sys.path.insert(0, EXAMPLES)
import tabtext  # noqa: E402

HEADER = ["&Name", "&Company", "&Phone", "C&ategory", "Call &time", "&Birthday", "&Private",
          "&Favourite", "&Home", "&Work", "&Note"]
RECORDS = [
    ["Ada Byron", "Analytical Engines", "+44 20 7946 0018", "Work;Friends", "0930", "19151210",
     "0", "1", "0", "1", 'Met at the "Harbour" fair.\nLikes caf\xe9 au lait.'],
    ["Grace Hopper", "", "555-0199", "Family", "", "19061209", "1", "0", "1", "0", ""],
    ['Jos\xe9 "Pepe" Garc\xeda', "Back\\slash, Inc.", "", "", "0000", "", "0", "0", "0", "0",
     "Call before 10."],
]
EMPTY_REST = b"," * (len(HEADER) - 1)  # the other ten columns of a record, all empty


def run(args, stdin=b"", check=True):
    r = subprocess.run(args, input=stdin, capture_output=True)
    if check and r.returncode != 0:
        raise AssertionError(f"{args} exited {r.returncode}: {r.stderr.decode(errors='replace')}")
    return r


class RecipeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="tabtext.")
        cls.example = os.path.join(cls.dir, "example.db")
        run([MAKE_EXAMPLE, cls.example])
        cls.dump = run([TABSPILL, "-q", cls.example]).stdout

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def load(self, text, *options):
        """Loads text into a fresh copy of the example database; returns
        tabfill's result and the dump of the database afterwards."""
        db = os.path.join(self.dir, "load.db")
        shutil.copyfile(self.example, db)
        r = run([TABFILL, "-n", *options, db], stdin=text, check=False)
        return r, run([TABSPILL, "-q", db]).stdout

    def test_reads_every_dump_form_of_the_example(self):
        expected = [HEADER] + RECORDS
        for options in ([], ["-w"], ["-s"], ["-ws"]):
            with self.subTest(options=options):
                text = run([TABSPILL, "-q", *options, self.example]).stdout
                self.assertEqual(tabtext.read_records(text), expected)
        self.assertEqual(tabtext.read_records(run([TABSPILL, "-qn", self.example]).stdout),
                         RECORDS)

    def test_written_text_loads_back_to_the_same_database(self):
        values = tabtext.read_records(self.dump)
        for raw in (False, True):
            with self.subTest(raw_8bit=raw):
                text = tabtext.write_records(values, raw_8bit=raw)
                self.assertEqual(tabtext.read_records(text), values)
                r, after = self.load(text)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(after, self.dump)

    def test_appended_records_written_from_python(self):
        new = ["Alan Turing", "", "555-0123", "Work", tabtext.from_time(None), "19120623",
               tabtext.from_flag(False), "1", "0", "1", "Line one\nline two, with \\ and \"."]
        r, after = self.load(tabtext.write_records([HEADER, new]), "-a")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(tabtext.read_records(after), [HEADER] + RECORDS + [new])

    def test_typed_values(self):
        rows = list(tabtext.as_dicts(HEADER, RECORDS))
        ada, grace, jose = rows
        self.assertEqual(tabtext.to_time(ada["Call &time"]).strftime("%H:%M"), "09:30")
        self.assertIsNone(tabtext.to_time(grace["Call &time"]))
        self.assertEqual(tabtext.to_time(jose["Call &time"]).strftime("%H:%M"), "00:00")
        self.assertEqual(tabtext.to_date(ada["&Birthday"]).isoformat(), "1915-12-10")
        self.assertIsNone(tabtext.to_date(jose["&Birthday"]))
        self.assertEqual([tabtext.to_flag(r["&Private"]) for r in rows], [False, True, False])
        # The other forms tabfill reads.
        self.assertEqual(tabtext.to_time("9:30"), tabtext.to_time("0930"))
        self.assertEqual(tabtext.to_date("1915-12-10"), tabtext.to_date("19151210"))
        for r in rows:
            for name in ("Call &time", "&Birthday"):
                typed = (tabtext.to_time if "time" in name else tabtext.to_date)(r[name])
                back = (tabtext.from_time if "time" in name else tabtext.from_date)(typed)
                self.assertEqual(back, r[name])

    def test_csv_and_back(self):
        script = [sys.executable, os.path.join(EXAMPLES, "tabtext.py")]
        csv_bytes = run(script + ["to-csv"], stdin=self.dump).stdout
        self.assertIn(b"\r\n", csv_bytes)
        rows = list(csv.reader(io.StringIO(csv_bytes.decode("utf-8"), newline="")))
        self.assertEqual(rows, [HEADER] + RECORDS)
        text = run(script + ["from-csv"], stdin=csv_bytes).stdout
        r, after = self.load(text)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(after, self.dump)
        bad = run(script + ["from-csv"], stdin="a\r\n\u20ac\r\n".encode("utf-8"), check=False)
        self.assertEqual(bad.returncode, 1)
        self.assertIn("'\u20ac' cannot be written in latin-1", bad.stderr.decode("utf-8"))

    def test_values_read_as_tabfill_loads_them(self):
        # The first value of a record line, as written, and the value that
        # tabfill loads from it.
        cases = [
            (b'"plain"', "plain"),
            (b'unquoted text', "unquoted text"),
            (b'ab"c,d"e', "abc,de"),
            (b'"a""b"', "ab"),
            (b'\\101\\x41\\x4a', "AAJ"),
            (b'\\n\\r\\\\\\"', '\n\r\\"'),
            (b'a\\,b\\;\\q', "a,b;q"),
            (b'"wrapped \\\nline"', "wrapped line"),
            (b'"crlf \\\r\ncontinued"', "crlf continued"),
            (b'a;b', "a;b"),
            (b'caf\xe9 \xff', "caf\xe9 \xff"),
            (b'\\351\\377\\001', "\xe9\xff\x01"),
            (b'"crlf \\\r\r\ncontinued"', "crlf continued"),
            (b'"cr \\\rcontinued"', "cr continued"),
            (b'a\\000b', "a"),
        ]
        for snippet, value in cases:
            with self.subTest(snippet=snippet):
                line = snippet + EMPTY_REST + b"\n"
                self.assertEqual(tabtext.read_records(line), [[value] + [""] * 10])
                # tabfill loads the same value.
                r, after = self.load(self.dump.split(b"\n")[0] + b"\n" + line)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(tabtext.read_records(after)[1][0], value)

    def test_lines_as_tabfill_reads_them(self):
        cases = [
            (b"; comment\n\n\r\na,b\n;x\nc,d\n", [["a", "b"], ["c", "d"]]),
            (b"a,b\r\nc,d\r\n", [["a", "b"], ["c", "d"]]),
            (b"a\rxb,c\n", [["a"], ["xb", "c"]]),  # a lone CR ends the line
            (b"a\r\r\nb\r\r\rc", [["a"], ["b"], ["c"]]),
            (b"\xef\xbb\xbfa\n\xef\xbb\xbfb\n", [["a"], ["\xef\xbb\xbfb"]]),  # a mark only at the start
            (b"a\n,\n", [["a"], ["", ""]]),
            (b"a\nlast", [["a"], ["last"]]),
            (b'""\n', [[""]]),
            (b"", []),
            (b";only a comment", []),
        ]
        for text, lines in cases:
            with self.subTest(text=text):
                self.assertEqual(tabtext.read_records(text), lines)

    def test_refused_text_is_reported_at_tabfill_line(self):
        header = self.dump.split(b"\n")[0] + b"\n"
        cases = [
            (b";c\n;c\n" + header + b'"open' + EMPTY_REST + b"\n", 'unmatched " marks'),
            (header + b'"a\\\nb\n', 'unmatched " marks'),
            (header + b"\n\\xZ1" + EMPTY_REST + b"\n", "\\xZ1 is not a valid escape"),
            (header + b"\r\r\n\rA\\1\nB\n", "\\1 is not a valid escape"),
            (header + b"\\19a" + EMPTY_REST + b"\n", "\\19a is not a valid escape"),
            (header + b"\\400" + EMPTY_REST + b"\n", "\\400 is not a valid escape"),
            (header + b"\\8" + EMPTY_REST + b"\n", "\\8,, is not a valid escape"),
        ]
        for text, message in cases:
            with self.subTest(text=text):
                with self.assertRaises(tabtext.TextError) as caught:
                    tabtext.read_records(text)
                r, _ = self.load(text)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stderr.decode(),
                                 f"tabfill({caught.exception.line}): {message}\n")
                self.assertIn(message, str(caught.exception))

    def test_values_that_cannot_be_written(self):
        with self.assertRaisesRegex(ValueError, "zero byte"):
            tabtext.write_records([["a\0b"]])
        with self.assertRaisesRegex(ValueError, "cannot be written in latin-1"):
            tabtext.write_records([["\u20ac"]])


if __name__ == "__main__":
    unittest.main(verbosity=2)
